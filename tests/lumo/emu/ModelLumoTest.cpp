// The core model 'O' replayed in-process from fixture traces: the thread
// life cycle, affinity, bursts, flushes and marks.

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "emu/CpuThread.hpp"
#include "emu/Emu.hpp"
#include "lumo/emu/EmuTestSupport.hpp"
#include "lumo/emu/ReplaySupport.hpp"
#include "lumo/vistel/VistelCheck.hpp"

using namespace lumoemu;
using namespace testtrace;

namespace {

// Builds short event sequences, replays them in-process through the emulator and checks the
// resulting thread and CPU state, messages and written files. Small helpers encode the event
// payloads and assemble threads, which a Replay takes and runs at construction. A result of 1
// means that the replay reached its end and -1 that it failed, with the innermost error reported
// first. Tests that also need the end-of-trace work call finishAndCheck afterwards, and the last
// one compares the output with golden files.
std::vector<uint8_t> i32(int32_t v)
{
	return le<int32_t>(v);
}

// The payload is 16 bytes: the CPU index, the thread id and a 64-bit zero. The tid must match the
// thread that carries the event when a test uses other ids than 1.
Event execute(uint64_t clock, int cpu, int tid = 1)
{
	return event("OHx", clock, fields({i32(cpu), i32(tid), le<uint64_t>(0)}));
}

// The 64-bit value comes before the 32-bit type, 12 bytes in all. Swapping the two would still
// give the right size but wrong contents.
Event mark(const char *mcv, uint64_t clock, int64_t value, int32_t type)
{
	return event(mcv, clock, fields({le<int64_t>(value), i32(type)}));
}

// Declares two CPUs, so events can name index 0 or 1. No start or end event is added: the caller
// supplies the whole life cycle, which lets tests leave a thread unfinished.
Thread thread1(std::vector<Event> events, int tid = 1)
{
	Thread t;
	t.tid = tid;
	t.cpus = {{0, 0}, {1, 1}};
	t.events = std::move(events);
	return t;
}

// Events that bring a thread to each state from the start.
std::vector<Event> reach(int state)
{
	// The clocks used here go up to 30, so an event that the caller appends at 100 comes after
	// them.
	switch (state) {
	case TH_ST_UNKNOWN:
		return {};
	case TH_ST_RUNNING:
		return {execute(10, 0)};
	case TH_ST_PAUSED:
		return {execute(10, 0), event("OHp", 20)};
	case TH_ST_DEAD:
		return {execute(10, 0), event("OHe", 20)};
	case TH_ST_COOLING:
		return {execute(10, 0), event("OHc", 20)};
	case TH_ST_WARMING:
		// Warming is accepted only from the paused state, so the pause has to come first.
		return {execute(10, 0), event("OHp", 20), event("OHw", 30)};
	}
	return {};
}

// Tries one event on a thread brought to a given state, with a new replay per case so that no
// state carries over. Both accepted and refused transitions are listed, the latter with their
// first error.
TEST(ModelLumo, ThreadStateMachine)
{
	struct Case {
		int from;
		const char *mcv;
		// The new state, or -1 with the first error line.
		int to;
		std::string error;
	};
	const std::string notRunningOrCooling = "state not running or cooling";
	// A dead thread may execute again because it no longer has a CPU. Paused, cooling and warming
	// threads still hold theirs, so a second execute fails in thread_set_cpu, while a running
	// thread is refused earlier with its own message.
	std::vector<Case> cases = {
		{TH_ST_UNKNOWN, "OHx", TH_ST_RUNNING, ""},
		{TH_ST_DEAD, "OHx", TH_ST_RUNNING, ""},
		{TH_ST_RUNNING, "OHx", -1, "pre_thread_execute: cannot execute thread 1, is already running"},
		{TH_ST_PAUSED, "OHx", -1, "thread_set_cpu: thread 1 already has a CPU"},
		{TH_ST_COOLING, "OHx", -1, "thread_set_cpu: thread 1 already has a CPU"},
		{TH_ST_WARMING, "OHx", -1, "thread_set_cpu: thread 1 already has a CPU"},
		{TH_ST_RUNNING, "OHe", TH_ST_DEAD, ""},
		{TH_ST_COOLING, "OHe", TH_ST_DEAD, ""},
		{TH_ST_PAUSED, "OHe", -1, "pre_thread_end: cannot end thread 1: state not running or cooling"},
		{TH_ST_UNKNOWN, "OHe", -1, "pre_thread_end: cannot end thread 1: state not running or cooling"},
		{TH_ST_RUNNING, "OHp", TH_ST_PAUSED, ""},
		{TH_ST_COOLING, "OHp", TH_ST_PAUSED, ""},
		{TH_ST_WARMING, "OHp", -1, "pre_thread_pause: cannot pause thread 1: state not running or cooling"},
		{TH_ST_PAUSED, "OHr", TH_ST_RUNNING, ""},
		{TH_ST_WARMING, "OHr", TH_ST_RUNNING, ""},
		{TH_ST_RUNNING, "OHr", -1, "pre_thread_resume: cannot resume thread 1: state not paused or warming"},
		{TH_ST_RUNNING, "OHc", TH_ST_COOLING, ""},
		{TH_ST_PAUSED, "OHc", -1, "pre_thread_cool: cannot cool thread 1: state not running"},
		{TH_ST_PAUSED, "OHw", TH_ST_WARMING, ""},
		{TH_ST_RUNNING, "OHw", -1, "pre_thread_warm: cannot warm thread 1: state not paused"},
		{TH_ST_DEAD, "OHw", -1, "pre_thread_warm: cannot warm thread 1: state not paused"},
		{TH_ST_RUNNING, "OHq", -1, "pre_thread: unknown thread event value q"},
	};
	for (const Case &c : cases) {
		std::string label = std::string(state_name[c.from]) + " + " + c.mcv;
		std::vector<Event> events = reach(c.from);
		// Execute needs a payload, the other events here have none. It names CPU 1 while reach
		// starts on CPU 0. The conversion to std::string compares the characters, not the
		// pointers.
		events.push_back(c.mcv == std::string("OHx") ? execute(100, 1) : event(c.mcv, 100));
		Replay r({thread1(events)});
		if (c.to >= 0) {
			EXPECT_EQ(r.result, 1) << label << "\n" << r.messages->text();
			EXPECT_EQ(r.th(0)->state, c.to) << label;
			// The thread keeps its CPU in every state reached here except dead, where it must have
			// been released.
			EXPECT_EQ(r.th(0)->current != nullptr, c.to != TH_ST_DEAD) << label;
		} else {
			EXPECT_EQ(r.result, -1) << label;
			ASSERT_FALSE(r.errors().empty()) << label;
			// The callers add their own lines after the cause, so only the first error is compared
			// in full.
			EXPECT_EQ(r.errors()[0], "lumoemu: ERROR: " + c.error) << label;
			EXPECT_NE(r.messages->text().find("model_event: event() failed for 'lumo' model"), std::string::npos) << label;
		}
	}
}

TEST(ModelLumo, LifeCycleOnTheCpuChannels)
{
	// A cooling thread is active but no longer running. CPU 1 therefore has no running thread and
	// counts 0, while it still names the thread as active and the thread's TID channel keeps 1.
	Replay r({thread1({execute(10, 1), event("OHc", 20)})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	cpu *c = r.e->sys.cpus.at(1);
	EXPECT_EQ(c->thRunning, nullptr);
	EXPECT_EQ(c->thActive, r.th(0));
	EXPECT_TRUE(value_is_equal(chan_read(&r.th(0)->chans[TH_CHAN_TID]), value_int64(1)));
	EXPECT_TRUE(value_is_equal(chan_read(&c->chans[CPU_CHAN_NRUN]), value_int64(0)));
	// Unfinished: the check of dead threads only runs after a complete
	// replay, which this was.
	r.finishAndCheck(-1);
	EXPECT_EQ(r.errors().at(0), "lumoemu: ERROR: model_lumo_finish: thread 1 is not dead (thread.1)");
}

// Asks for CPU 0 on a thread that is already there. The thread's own request does nothing, while
// the remote form still goes through a migration.
TEST(ModelLumo, AffinityToTheCurrentCpu)
{
	struct Case {
		const char *label;
		Event change;
		bool migrates;
	};
	std::vector<Case> cases = {
		{"OAs", event("OAs", 20, i32(0)), false},
		{"OAr", event("OAr", 20, fields({i32(0), i32(1)})), true},
	};
	for (const Case &c : cases) {
		Replay r({thread1({execute(10, 0), c.change, event("OHe", 30)})}, {"-d"});
		EXPECT_EQ(r.result, 1) << c.label << "\n" << r.messages->text();
		// The final CPU is 0 in both cases and cannot tell them apart, so the debug message is the
		// evidence of a migration.
		bool migrated = r.messages->text().find("thread_migrate_cpu: thread0 migrates to cpu0") != std::string::npos;
		EXPECT_EQ(migrated, c.migrates) << c.label;
		r.finishAndCheck();
	}
}

TEST(ModelLumo, AffinityChanges)
{
	struct Case {
		const char *label;
		std::vector<Event> events;
		// Empty: replays; else the first error.
		std::string error;
		// The global index of the CPU after the replay, or -1 where an error is expected and it is
		// not read.
		int finalCpu;
	};
	// With CPUs 0 and 1 declared, the virtual CPU requested with -1 has global index 2. The remote
	// payload holds the CPU and then the tid. A paused thread cannot move itself, yet a remote
	// event may move it.
	std::vector<Case> cases = {
		{"self to CPU 1", {execute(10, 0), event("OAs", 20, i32(1))}, "", 1},
		{"self to the virtual CPU", {execute(10, 0), event("OAs", 20, i32(-1))}, "", 2},
		{"self to a missing CPU", {execute(10, 0), event("OAs", 20, i32(5))}, "pre_affinity_set: cannot find cpu with index 5", -1},
		{"self without CPU", {event("OAs", 20, i32(1))}, "pre_affinity_set: thread 1 doesn't have CPU set", -1},
		{"self while paused", {execute(10, 0), event("OHp", 15), event("OAs", 20, i32(1))}, "pre_affinity_set: thread 1 is not active", -1},
		{"self with a short payload", {execute(10, 0), event("OAs", 20, fields({i32(1), i32(1)}))}, "pre_affinity_set: unexpected payload size 8", -1},
		{"remote to a thread not found", {execute(10, 0), event("OAr", 20, fields({i32(1), i32(9)}))}, "pre_affinity_remote: thread 9 not found", -1},
		{"remote to a dead thread", {execute(10, 0), event("OHe", 15), event("OAr", 20, fields({i32(1), i32(1)}))}, "pre_affinity_remote: thread 1 is dead", -1},
		{"remote to an unknown thread", {event("OAr", 20, fields({i32(1), i32(1)}))}, "pre_affinity_remote: thread 1 in state unknown", -1},
		{"remote moves a paused thread", {execute(10, 0), event("OHp", 15), event("OAr", 20, fields({i32(1), i32(1)}))}, "", 1},
		{"other value", {execute(10, 0), event("OAx", 20)}, "pre_affinity: unknown affinity event value x", -1},
	};
	for (const Case &c : cases) {
		Replay r({thread1(c.events)});
		if (c.error.empty()) {
			EXPECT_EQ(r.result, 1) << c.label << "\n" << r.messages->text();
			// Stops the test here on a null CPU, which the next checks would dereference.
			ASSERT_NE(r.th(0)->current, nullptr) << c.label;
			EXPECT_EQ(r.th(0)->current->gindex, c.finalCpu) << c.label;
			// The channel must agree with the thread's own pointer, and it carries the global
			// index without an offset.
			EXPECT_TRUE(value_is_equal(chan_read(&r.th(0)->chans[TH_CHAN_CPU]), value_int64(c.finalCpu))) << c.label;
		} else {
			EXPECT_EQ(r.result, -1) << c.label;
			ASSERT_FALSE(r.errors().empty()) << c.label;
			EXPECT_EQ(r.errors()[0], "lumoemu: ERROR: " + c.error) << c.label;
		}
	}
}

TEST(ModelLumo, BurstReportEveryHundredEvents)
{
	struct Case {
		uint64_t spacing;
		int events;
		int reports;
		bool warns;
	};
	// 99 events give no report and 100 give one. With 250 there are two, and the remaining 50
	// events are not reported at the end. A spacing of 50 ns stays quiet, while 150 ns adds the
	// warning.
	std::vector<Case> cases = {{50, 99, 0, false}, {50, 100, 1, false}, {50, 200, 2, false}, {50, 250, 2, false}, {150, 100, 1, true}};
	for (const Case &c : cases) {
		std::vector<Event> events = {execute(10, 0)};
		for (int i = 0; i < c.events; i++)
			events.push_back(event("OB.", 1000 + (uint64_t) i * c.spacing));
		// The last burst lies at 1000 + 249 * 50 = 13450 or 1000 + 99 * 150 = 15850, well before
		// this end, so the clocks stay in order.
		events.push_back(event("OHe", 1000000));
		Replay r({thread1(events)});
		ASSERT_EQ(r.result, 1) << r.messages->text();
		// Equal spacing makes median, average and maximum the same. The numbers are padded to
		// three characters, hence the space before 50.
		std::string line = "lumoemu: INFO: host burst stats: median/avg/max = " + std::string(c.spacing == 50 ? " 50/ 50/ 50" : "150/150/150") + " ns";
		std::vector<std::string> reports;
		for (const std::string &l : r.messages->lines("INFO"))
			if (l.find("burst stats") != std::string::npos)
				reports.push_back(l);
		// Comparing with a list of identical lines checks the number of reports and their text at
		// once.
		EXPECT_EQ(reports, std::vector<std::string>((size_t) c.reports, line)) << c.events;
		std::vector<std::string> warnings = r.messages->lines("WARN");
		EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u);
		if (c.warns) {
			EXPECT_EQ(warnings[0], "lumoemu: WARN: large median burst time of 150 ns, expect overhead");
		}
	}
}

TEST(ModelLumo, FlushWarnsWhenLongOnARunningThread)
{
	struct Case {
		uint64_t duration;
		bool paused;
		bool warns;
	};
	// Exactly 10 ms is still accepted and 10.1 ms warns. The same long flush on a paused thread
	// stays silent.
	std::vector<Case> cases = {{10000000, false, false}, {10100000, false, true}, {10100000, true, false}};
	for (const Case &c : cases) {
		std::vector<Event> events = {execute(10, 0)};
		if (c.paused)
			events.push_back(event("OHp", 50));
		events.push_back(event("OF[", 100));
		events.push_back(event("OF]", 100 + c.duration));
		Replay r({thread1(events)});
		ASSERT_EQ(r.result, 1) << r.messages->text();
		std::vector<std::string> warnings = r.messages->lines("WARN");
		// The time in the message counts from the first event at clock 10: 100 + 10100000 - 10 =
		// 10100090.
		if (c.warns)
			EXPECT_EQ(warnings, std::vector<std::string>{"lumoemu: WARN: large flush of 10.1 ms at dclock=10100090 ns in tid=1"});
		else
			EXPECT_TRUE(warnings.empty()) << r.messages->text();
	}

	// Only an opening or closing bracket is valid as a flush value; anything else stops the
	// replay.
	Replay bad({thread1({execute(10, 0), event("OFx", 20)})});
	EXPECT_EQ(bad.errors().at(0), "lumoemu: ERROR: pre_flush: unexpected value 'x' (expecting '[' or ']')");
}

TEST(ModelLumo, OtherCategories)
{
	struct Case {
		const char *label;
		Event ev;
		std::string error;
		std::string warning;
	};
	// The old CPU count is skipped with a warning and the replay goes on, whereas an unknown value
	// or category is an error. The unordered region and the thread creation pass without any
	// message.
	std::vector<Case> cases = {
		{"old CPU count", event("OCn", 20, i32(4)), "", "lumoemu: WARN: ignoring old event OCn"},
		{"other CPU value", event("OCx", 20), "pre_cpu: unknown cpu event value x", ""},
		{"unordered region", event("OU[", 20), "", ""},
		{"thread creation", event("OHC", 20, fields({i32(1), le<uint64_t>(7)})), "", ""},
		{"unknown category", event("OZz", 20), "model_lumo_event: unknown lumo event category Z", ""},
	};
	for (const Case &c : cases) {
		Replay r({thread1({execute(10, 0), c.ev, event("OHe", 30)})});
		if (c.error.empty()) {
			EXPECT_EQ(r.result, 1) << c.label << "\n" << r.messages->text();
		} else {
			ASSERT_FALSE(r.errors().empty()) << c.label;
			EXPECT_EQ(r.errors()[0], "lumoemu: ERROR: " + c.error) << c.label;
		}
		std::vector<std::string> warnings = r.messages->lines("WARN");
		// The whole list is compared, so an unexpected warning fails the case even where none is
		// named.
		EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.label;
	}
}

// The fixed title lets two threads declare the same mark type without a conflict; tests that want
// a conflict change one field of the result.
MarkType stackMark(int type, std::vector<std::pair<int64_t, std::string>> labels)
{
	MarkType m;
	m.type = type;
	m.title = "Phase";
	m.stack = true;
	m.labels = std::move(labels);
	return m;
}

TEST(ModelLumo, MarksMergeLabelsAcrossThreads)
{
	// The marks are popped in reverse order of their pushes, 1 then 2 in and 2 then 1 out, as a
	// stack channel requires.
	Thread a = thread1({execute(10, 0), mark("OM[", 20, 1, 3), mark("OM[", 30, 2, 3), mark("OM]", 40, 2, 3), mark("OM]", 50, 1, 3), event("OHe", 60)});
	a.marks = {stackMark(3, {{1, "one"}, {2, "two"}})};
	Thread b = thread1({execute(15, 1, 2), event("OHe", 70)}, 2);
	b.marks = {stackMark(3, {{2, "two"}, {5, "five"}})};
	Replay r({a, b});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	vsq *q = recorder_find_vsq(&r.e->rec, "thread");
	// The output type is the mark type plus 100, so mark 3 appears as 103.
	vsc_type *t = vsc_find_type(&q->conf, 103);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->label, "Phase");
	std::vector<std::string> labels;
	for (const auto &v : t->values)
		labels.push_back(std::to_string(v->value) + " " + v->label);
	// Labels keep the order in which the threads declare them. The value 2 is declared by both
	// with the same text and appears once.
	EXPECT_EQ(labels, (std::vector<std::string>{"1 one", "2 two", "5 five"}));
	ASSERT_NE(vsc_find_type(&recorder_find_vsq(&r.e->rec, "cpu")->conf, 103), nullptr);
	r.finishAndCheck();
}

TEST(ModelLumo, MarkFailures)
{
	struct Case {
		const char *label;
		std::vector<MarkType> marksA;
		std::vector<MarkType> marksB;
		std::vector<Event> events;
		// The leading error lines to compare; later ones are ignored. An empty list requires only
		// that the replay fails.
		std::vector<std::string> errors;
	};
	MarkType single;
	single.type = 4;
	single.title = "Level";
	MarkType otherTitle = stackMark(3, {});
	otherTitle.title = "Other";
	MarkType otherKind = stackMark(3, {});
	otherKind.stack = false;
	MarkType outOfRange = stackMark(100, {});
	// Conflicts between the two threads' declarations appear while the model is created, before
	// any event is processed. The first case follows that chain from add_label up to emu_init. The
	// range case uses 100, the first type outside the limit. The cases with events instead pass
	// creation and fail on their last event.
	std::vector<Case> cases = {
		{"label conflict", {stackMark(3, {{1, "one"}})}, {stackMark(3, {{1, "uno"}})}, {},
			{"lumoemu: ERROR: add_label: mark value 1 already defined with label one",
				"lumoemu: ERROR: parse_labels: add_label() failed",
				"lumoemu: ERROR: parse_mark: cannot parse labels",
				"lumoemu: ERROR: scan_thread: cannot parse mark",
				"lumoemu: ERROR: mark_create: scan_thread failed",
				"lumoemu: ERROR: model_lumo_create: mark_create failed",
				"lumoemu: ERROR: model_create: create failed for model 'O'",
				"lumoemu: ERROR: emu_init: model_create failed"}},
		{"title conflict", {stackMark(3, {})}, {otherTitle}, {},
			{"lumoemu: ERROR: parse_mark: mark with type 3 already registered with another title",
				"lumoemu: ERROR: parse_mark:  old: Phase", "lumoemu: ERROR: parse_mark:  new: Other"}},
		{"kind conflict", {stackMark(3, {})}, {otherKind}, {},
			{"lumoemu: ERROR: parse_mark: mark with type 3 already registered with another channel type",
				"lumoemu: ERROR: parse_mark:  old: stack", "lumoemu: ERROR: parse_mark:  new: single"}},
		{"type out of range", {outOfRange}, {}, {}, {"lumoemu: ERROR: parse_mark: mark type should be in [0, 100) range: 100"}},
		{"zero value", {single}, {}, {execute(10, 0), mark("OM=", 20, 0, 4)},
			{"lumoemu: ERROR: mark_event: mark value cannot be zero, type 4"}},
		{"pop of another value", {stackMark(3, {})}, {}, {execute(10, 0), mark("OM[", 20, 1, 3), mark("OM]", 30, 2, 3)}, {}},
		{"unknown type", {single}, {}, {execute(10, 0), mark("OM=", 20, 1, 7)},
			{"lumoemu: ERROR: mark_event: cannot find mark with type 7"}},
		{"short payload", {single}, {}, {execute(10, 0), event("OM=", 20, i32(1))},
			{"lumoemu: ERROR: mark_event: unexpected payload size 4"}},
		{"push on a single mark", {single}, {}, {execute(10, 0), mark("OM[", 20, 1, 4)}, {}},
	};
	for (Case &c : cases) {
		Thread a = thread1(c.events);
		a.marks = c.marksA;
		// The second thread has no events and serves only to carry the other side of a conflicting
		// declaration.
		Thread b = thread1({}, 2);
		b.marks = c.marksB;
		Replay r({a, b});
		EXPECT_EQ(r.result, -1) << c.label << "\n" << r.messages->text();
		std::vector<std::string> errors = r.errors();
		// Guards the range built from the first errors, which would run past the end if fewer had
		// been reported.
		ASSERT_GE(errors.size(), c.errors.size()) << c.label;
		EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.begin() + (long) c.errors.size()), c.errors) << c.label;
		// Failures during creation never reach the event handler, so its message is expected only
		// in cases that have events.
		if (!c.events.empty()) {
			EXPECT_NE(r.messages->text().find("model_event: event() failed for 'lumo' model"), std::string::npos) << c.label;
		}
	}
}

} // namespace

namespace {

// A file that cannot be opened yields a text with its path. That makes the failure readable, and
// if both the written and the golden file are missing their paths differ, so the comparison still
// fails.
std::string readFile(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr)
		return "<missing " + path + ">";
	std::string out;
	char buf[4096];
	size_t n;
	// Appends just the bytes read, so a short last block adds no stale data and NUL bytes are
	// kept.
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	fclose(f);
	return out;
}

// Two threads on two CPUs: a life cycle each, one migration, one flush and
// one mark type.  The golden files were written by hand from the formats
// and the propagation order (tests/lumo/emu/data/golden-lumoemu).
TEST(ModelLumo, GoldenTwoThreadsTwoCpus)
{
	MarkType phase;
	phase.type = 3;
	phase.title = "Phase";
	phase.labels = {{1, "one"}};
	// The mark is set at 1300, inside the flush from 1200 to 1400. The move to CPU 1 comes at
	// 1600, after the other thread ended there at 1500, so the two never run on that CPU together.
	Thread a = thread1({execute(1000, 0, 11), event("OF[", 1200), mark("OM=", 1300, 1, 3), event("OF]", 1400),
				   event("OAs", 1600, i32(1)), event("OHe", 1700)},
		11);
	a.marks = {phase};
	Thread b = thread1({execute(1100, 1, 12), event("OHe", 1500)}, 12);
	Replay r({a, b});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string golden = LUMO_EMU_TEST_DATA_DIR "/golden-lumoemu/";
	for (const char *file : {"thread.vst", "thread.vsc", "thread.row", "cpu.vst", "cpu.vsc", "cpu.row"})
		EXPECT_EQ(readFile(r.dir / file), readFile(golden + file)) << file;
	// Checks the golden files themselves and not the replay's output, so a format error in them is
	// found even when both sides match. Type 103 is the mark of type 3.
	vistel::CheckResult check = vistel::checkTraceDir(golden, {{{"thread", 4}, {"thread", 6}, {"", 7}, {"", 103}}});
	EXPECT_TRUE(check.ok()) << check.errorText();
}

} // namespace
