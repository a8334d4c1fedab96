// The runtime model '6' replayed in-process from scripted traces, checked
// in the written visualiser files.

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "emu/Task.hpp"
#include "lumo/emu/OutputTestSupport.hpp"
#include "lumo/emu/ReplaySupport.hpp"

using namespace lumoemu;
using namespace testtrace;

namespace {

Event execute(uint64_t clock, int cpu, int tid)
{
	return event("OHx", clock, fields({le<int32_t>(cpu), le<int32_t>(tid), le<uint64_t>(0)}));
}

Event declare(uint64_t clock, uint32_t id, const std::string &label)
{
	std::vector<uint8_t> data = le<uint32_t>(id);
	data.insert(data.end(), label.begin(), label.end());
	data.push_back(0);
	return jumboEvent("6Yc", clock, data);
}

Event create(uint64_t clock, uint32_t task, uint32_t type)
{
	return event("6Tc", clock, fields({le<uint32_t>(task), le<uint32_t>(type)}));
}

Event onTask(const char *mcv, uint64_t clock, uint32_t task)
{
	return event(mcv, clock, le<uint32_t>(task));
}

// A thread of the runtime on CPU cpu from clock 10: its events between
// its start and its end at clock end.
Thread kordoThread(std::vector<Event> events, int tid = 1, int cpu = 0, uint64_t end = 1000)
{
	Thread t;
	t.tid = tid;
	t.cpus = {{0, 0}, {1, 1}};
	t.require = {{"kordo", "1.1.0"}};
	t.events.push_back(execute(10, cpu, tid));
	t.events.insert(t.events.end(), events.begin(), events.end());
	t.events.push_back(event("OHe", end));
	return t;
}

uint32_t gid(const char *label)
{
	return task_type_gid(label, strlen(label));
}

// (time, value) of every record of one row and type in a body file.
using Records = std::vector<std::pair<int64_t, int64_t>>;

Records records(const std::string &vst, int64_t row, int64_t type)
{
	Records out;
	std::istringstream in(readFile(vst));
	for (std::string line; std::getline(in, line);) {
		long long r, t, ty, v;
		if (sscanf(line.c_str(), "2:0:1:1:%lld:%lld:%lld:%lld", &r, &t, &ty, &v) == 4 && r == row && ty == type)
			out.emplace_back(t, v);
	}
	return out;
}

TEST(ModelKordo, OldTaskCreationWarnsOnce)
{
	Replay r({kordoThread({event("6TC", 20, fields({le<uint32_t>(1), le<uint32_t>(1)}))})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	EXPECT_EQ(linesOf(*r.messages, "WARN"), std::vector<std::string>{"got old 6TC event, ignoring"});
	r.finishAndCheck();
	// Only the null of the thread's start.
	EXPECT_EQ(records(r.dir / "thread.vst", 1, 35), (Records{{0, 0}}));
}

// A body that starts while another runs on the thread shows the new task,
// and its end shows the outer one again.
TEST(ModelKordo, NestedTasksSwitchAndBack)
{
	Replay r({kordoThread({declare(20, 1, "outer"), declare(21, 2, "inner"), create(30, 1, 1), create(31, 2, 2),
		onTask("6Tx", 40, 1), event("6Wt", 50), onTask("6Tx", 60, 2), onTask("6Te", 70, 2), event("6WT", 80),
		onTask("6Te", 90, 1)})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	EXPECT_EQ(linesOf(*r.messages, "WARN"),
		std::vector<std::string>{"deprecated nesting body(id=1,taskid=2) over already running body(id=1,taskid=1)"});
	r.finishAndCheck();
	const std::string vst = r.dir / "thread.vst";
	// Times count from the first event, at clock 10; type 36 writes every
	// change, the null at the thread's end included.
	EXPECT_EQ(records(vst, 1, 35), (Records{{0, 0}, {30, 1}, {50, 2}, {60, 1}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 36),
		(Records{{0, 0}, {30, gid("outer")}, {50, gid("inner")}, {60, gid("outer")}, {80, 0}, {990, 0}}));
	EXPECT_EQ(records(vst, 1, 37), (Records{{0, 0}, {30, 1}, {40, 18}, {50, 1}, {60, 18}, {70, 1}, {80, 0}}));
	// The CPU shows the same.
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 35), (Records{{0, 0}, {30, 1}, {50, 2}, {60, 1}, {80, 0}}));
}

// A body that starts directly inside a running body, with no subsystem
// event between, pushes 1 over the committed 1 of the outer body, which the
// subsystem channel refuses as a duplicate.  The runtime never writes it:
// a task run inline (an if(0) task) begins inside "6Wt", so the channel is
// kept without duplicates.
TEST(ModelKordo, DirectNestingWithoutSubsystemIsADuplicate)
{
	Replay r({kordoThread({declare(20, 1, "outer"), create(30, 1, 1), create(31, 2, 1), onTask("6Tx", 40, 1),
		onTask("6Tx", 60, 2)})});
	EXPECT_EQ(r.result, -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_GE(errors.size(), 4u) << r.messages->text();
	EXPECT_EQ(errors[0], "chan_push: kordo.thread0.subsystem: same value as last_value {int64_t 1}");
	EXPECT_EQ(errors[1], "update_task_state: chan_push subsystem failed");
	EXPECT_EQ(errors[2], "pre_task: update_task_state failed");
}

TEST(ModelKordo, PauseAndResumeClearAndRestoreTheTask)
{
	Replay r({kordoThread({declare(20, 1, "t"), create(30, 7, 1), onTask("6Tx", 40, 7), event("6Bw", 45),
		onTask("6Tp", 50, 7), onTask("6Tr", 60, 7), event("6BW", 65), onTask("6Te", 70, 7)})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string vst = r.dir / "thread.vst";
	EXPECT_EQ(records(vst, 1, 35), (Records{{0, 0}, {30, 7}, {40, 0}, {50, 7}, {60, 0}}));
	EXPECT_EQ(records(vst, 1, 36), (Records{{0, 0}, {30, gid("t")}, {40, 0}, {50, gid("t")}, {60, 0}, {990, 0}}));
	EXPECT_EQ(records(vst, 1, 37), (Records{{0, 0}, {30, 1}, {35, 12}, {55, 1}, {60, 0}}));
}

TEST(ModelKordo, RankOnlyWithARankAndShownPlusOne)
{
	struct Case {
		std::optional<int> rank;
		Records written;
	};
	// Without a rank only the nulls of the thread's start and end.
	const Case cases[] = {{std::nullopt, {{0, 0}, {990, 0}}}, {0, {{0, 0}, {30, 1}, {60, 0}, {990, 0}}},
		{3, {{0, 0}, {30, 4}, {60, 0}, {990, 0}}}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rank ? *c.rank : -1);
		Thread t = kordoThread({declare(20, 1, "t"), create(30, 7, 1), onTask("6Tx", 40, 7), onTask("6Te", 70, 7)});
		t.rank = c.rank;
		t.nranks = c.rank ? 4 : 0;
		Replay r({t});
		ASSERT_EQ(r.result, 1) << r.messages->text();
		r.finishAndCheck();
		EXPECT_EQ(records(r.dir / "thread.vst", 1, 38), c.written);
	}
}

TEST(ModelKordo, IgnoredEventsChangeNothing)
{
	std::vector<Event> base = {declare(20, 1, "t"), create(30, 7, 1), onTask("6Tx", 40, 7), onTask("6Te", 70, 7)};
	std::map<std::string, std::string> written;
	{
		// One replay at a time holds the model descriptors.
		Replay plain({kordoThread(base)});
		ASSERT_EQ(plain.result, 1) << plain.messages->text();
		plain.finishAndCheck();
		for (const char *file : {"thread.vst", "cpu.vst"})
			written[file] = readFile(plain.dir / file);
	}

	std::vector<Event> noisy = base;
	const char *ignored[] = {"6W*", "6S@", "6Sr", "6Ss", "6t[", "6t]"};
	uint64_t clock = 50;
	for (const char *mcv : ignored)
		noisy.insert(noisy.begin() + 3, event(mcv, clock++));
	std::sort(noisy.begin(), noisy.end(), [](const Event &a, const Event &b) { return a.clock < b.clock; });
	Replay r({kordoThread(noisy)});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	for (const char *file : {"thread.vst", "cpu.vst"})
		EXPECT_EQ(readFile(r.dir / file), written[file]) << file;
}

TEST(ModelKordo, EndOfTraceLinter)
{
	struct Case {
		const char *name;
		std::vector<std::string> options;
		// The replay was interrupted before the end.
		bool interrupted;
		int finish;
	};
	const Case cases[] = {
		{"no linter", {}, false, 0},
		{"linter", {"-l"}, false, -1},
		{"linter on a partial replay", {"-l"}, true, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r({kordoThread({event("6W[", 20), event("6Sa", 30)})}, c.options);
		ASSERT_EQ(r.result, 1) << r.messages->text();
		if (c.interrupted)
			r.e->finished = 0;
		r.messages->clear();
		EXPECT_EQ(emu_finish(r.e.get()), c.finish);
		std::vector<std::string> errors = linesOf(*r.messages);
		if (c.finish == 0) {
			EXPECT_TRUE(errors.empty()) << r.messages->text();
		} else {
			ASSERT_GE(errors.size(), 2u);
			EXPECT_EQ(errors[0], "end_lint: thread 1 ended with 2 stacked kordo subsystems");
			EXPECT_EQ(errors[1], "model_kordo_finish: end_lint failed");
		}
	}
}

// Each event fails with its message, at the innermost level, and the
// replay stops with the model's last word.
TEST(ModelKordo, EventFailures)
{
	auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
	struct Case {
		const char *name;
		std::vector<Event> events;
		std::string first;
	};
	const std::vector<Event> ready = {declare(20, 1, "t"), create(30, 7, 1)};
	auto after = [&](std::vector<Event> more) {
		std::vector<Event> all = ready;
		all.insert(all.end(), more.begin(), more.end());
		return all;
	};
	const Case cases[] = {
		{"type data too short for the id", {jumboEvent("6Yc", 20, {1, 0, 0})},
			"pre_type: jumbo data of 3 bytes too short for a type id and a label"},
		{"type id without a label", {jumboEvent("6Yc", 20, {1, 0, 0, 0})},
			"pre_type: jumbo data of 4 bytes too short for a type id and a label"},
		{"label without its NUL", {jumboEvent("6Yc", 20, fields({le<uint32_t>(1), bytes("abc")}))},
			"pre_type: label of task type 1 not terminated inside the event"},
		{"type not jumbo", {event("6Yc", 20, le<uint32_t>(1))}, "pre_type: expecting a jumbo event"},
		{"type event value", {event("6Yd", 20)}, "pre_type: unexpected event value d"},
		{"type declared twice", {declare(20, 1, "a"), declare(21, 1, "b")},
			"task_type_create: a task type with id 1 already exists"},
		{"task of an unknown type", {create(20, 7, 3)}, "task_create: unknown type id 3"},
		{"task creation payload", {event("6Tc", 20, le<uint32_t>(7))}, "pre_task: unexpected payload size"},
		{"unknown task", after({onTask("6Tx", 40, 8)}), "update_task_state: cannot find task with id 8"},
		{"missing task id", after({event("6Tx", 40, {1, 0})}), "update_task_state: missing task id in payload"},
		{"end of a task not running", after({onTask("6Te", 40, 7)}), "task_end: cannot find body with id 1 in task 7"},
		{"raw switch value", after({onTask("6TX", 40, 7)}), "pre_task: unexpected event value X"},
		{"task event value", after({onTask("6Tz", 40, 7)}), "pre_task: unexpected Kordo task event value"},
		{"pop of another subsystem", {event("6W[", 20), event("6S]", 30)},
			"chan_pop: kordo.thread0.subsystem: expected value {int64_t 9} different from top of stack {int64_t 19}"},
		{"unknown subsystem event", {event("6Wz", 20)}, "process_ev: unknown Kordo subsystem event"},
		{"unknown category", {event("6Q[", 20)}, "process_ev: unknown Kordo event category"},
		{"idle set twice to one value", {event("6Pp", 20)},
			"chan_set: kordo.thread0.idle: same value as last_value {int64_t 100}"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r({kordoThread(c.events)});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
		EXPECT_NE(std::find(errors.begin(), errors.end(), "model_kordo_event: error processing Kordo event"), errors.end());
	}

	// An event of a thread that has not started.
	Thread idle;
	idle.tid = 1;
	idle.cpus = {{0, 0}};
	idle.require = {{"kordo", "1.1.0"}};
	idle.events = {event("6W[", 20)};
	Replay r({idle});
	EXPECT_EQ(r.result, -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_FALSE(errors.empty());
	EXPECT_EQ(errors[0], "model_kordo_event: current thread 1 not active");
}

// The longest label the runtime writes (1019 characters) is declared and
// reaches every event configuration.
TEST(ModelKordo, LongestRuntimeLabelReplays)
{
	std::string label(1019, 'x');
	Replay r({kordoThread({declare(20, 1, label), create(30, 7, 1), onTask("6Tx", 40, 7), onTask("6Te", 70, 7)})},
		{"-b"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	for (const char *file : {"thread.vsc", "cpu.vsc", "kordo-breakdown.vsc"})
		EXPECT_NE(readFile(r.dir / file).find(std::to_string(gid(label.c_str())) + " " + label + "\n"), std::string::npos)
			<< file;
}

// The breakdown shows, per CPU, the task type, else the subsystem, else
// the idle state; "Resting" on a CPU where no thread runs.
TEST(ModelKordo, BreakdownShowsTypeSubsystemIdleAndResting)
{
	Thread a = kordoThread({declare(20, 1, "t"), create(30, 7, 1), event("6W[", 35), onTask("6Tx", 40, 7),
		onTask("6Te", 70, 7), event("6W]", 80)}, 1, 0, 100);
	Thread b = kordoThread({event("6W[", 36), event("6Pr", 50), event("6Pp", 60), event("6W]", 90)}, 2, 1, 95);
	Replay r({a, b}, {"-b"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string vst = r.dir / "kordo-breakdown.vst";
	const int64_t t = gid("t");
	// Row 1 holds the smaller value, row 2 the larger; the sort starts from
	// 0 on every input, so the first CPU to start leaves a 0 below it.
	// Times count from the first event, at clock 10.
	EXPECT_EQ(records(vst, 1, 41), (Records{{0, 0}, {0, 2}, {26, 19}, {40, 101}, {50, 19}, {70, 2}, {90, 101}}));
	EXPECT_EQ(records(vst, 2, 41), (Records{{0, 2}, {25, 19}, {30, t}, {60, 19}, {80, 2}, {85, 101}}));
}

} // namespace

namespace {

// Two workers of one process on two CPUs, three tasks: the outer task runs
// the inner one inside "6Wt" on thread 11 while thread 12 rests, then runs
// the third.  The golden files hold every line of the three traces.
TEST(ModelKordo, GoldenTwoWorkersThreeTasksWithBreakdown)
{
	Thread a;
	a.tid = 11;
	a.cpus = {{0, 0}, {1, 1}};
	a.require = {{"kordo", "1.1.0"}};
	a.events = {execute(1000, 0, 11), event("6Hw", 1010), event("6W[", 1020), declare(1030, 1, "outer"),
		declare(1031, 2, "inner"), create(1040, 1, 1), create(1041, 2, 2), create(1042, 3, 2), onTask("6Tx", 1100, 1),
		event("6Wt", 1150), onTask("6Tx", 1200, 2), onTask("6Te", 1300, 2), event("6WT", 1350), onTask("6Te", 1400, 1),
		event("6W]", 1500), event("6HW", 1510), event("OHe", 1600)};
	Thread b = a;
	b.tid = 12;
	b.events = {execute(1005, 1, 12), event("6Hw", 1015), event("6W[", 1025), event("6Pr", 1050), event("6Pp", 1120),
		onTask("6Tx", 1210, 3), onTask("6Te", 1310, 3), event("6W]", 1520), event("6HW", 1530), event("OHe", 1590)};
	Replay r({a, b}, {"-b"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string golden = LUMO_EMU_TEST_DATA_DIR "/golden-kordo/";
	for (const char *trace : {"thread", "cpu", "kordo-breakdown"}) {
		for (const char *ext : {".vst", ".vsc", ".row"}) {
			std::string file = std::string(trace) + ext;
			EXPECT_EQ(readFile(r.dir / file), readFile(golden + file)) << file;
		}
	}
}

} // namespace
