// The quav model replayed in-process from scripted traces, checked in the
// written visualiser files and window files.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "emu/Task.hpp"
#include "lumo/emu/ModelTestSupport.hpp"
#include "lumo/emu/ReplaySupport.hpp"

using namespace lumoemu;
using namespace testtrace;
using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Replays scripted quav traces and checks the thread and CPU records, type titles, counter window
// files and breakdown files, or the first error where the replay has to stop. Event helpers encode
// the payloads and quavThread makes a thread of them; tests then set process data or metadata on
// that thread before a Replay reads it. Type declaration, task creation and body execution build
// on each other in that order. Counters and breakdown support are declared in the thread's extra
// metadata and checked at creation, so their faults need no events.
const std::vector<std::pair<std::string, std::string>> quavModels = {{"quav", "2.6.0"}, {"kernel", "1.0.0"}};

// The label decides the value shown on type 11, while id is only the handle that task creations
// use. The payload must be longer than the 4 id bytes and end in a NUL.
Event declare(uint64_t clock, uint32_t id, const std::string &label)
{
	return jumboEvent("VYc", clock, typeData(id, label));
}

// mcv picks the kind of task: VTc creates a plain one and VTC a parallel one, which settles the
// body ids accepted later. The payload is the task id, then the type id.
Event create(const char *mcv, uint64_t clock, uint32_t task, uint32_t type)
{
	return event(mcv, clock, u32s({task, type}));
}

// For a plain task bodyid must be 0 and the trace shows body 1; for a parallel task it must be
// above 0 and is shown unchanged.
Event onBody(const char *mcv, uint64_t clock, uint32_t task, uint32_t bodyid)
{
	return event(mcv, clock, u32s({task, bodyid}));
}

// Lays the values end to end as 8-byte integers, so {100, 7} becomes 16 bytes. A value's position
// is its counter's index, and the model wants exactly one value for each declared counter.
Event counters(uint64_t clock, std::vector<int64_t> values)
{
	std::vector<uint8_t> data;
	for (int64_t v : values) {
		std::vector<uint8_t> b = le<int64_t>(v);
		data.insert(data.end(), b.begin(), b.end());
	}
	return jumboEvent("VWC", clock, data);
}

// The kernel model is required beside quav for the KCO event in EventFailures. With the default
// end the thread runs from clock 10 to 1000, written as 0 to 990.
Thread quavThread(std::vector<Event> events, int tid = 1, int cpu = 0, uint64_t end = 1000)
{
	return modelThread(quavModels, std::move(events), tid, cpu, end);
}

// Maps each index to an object holding its name. The index stays a string so that malformed ones
// such as "x" or " 0" can be written; a key given twice would keep only the last name.
nlohmann::ordered_json hwcObject(std::vector<std::pair<std::string, std::string>> named)
{
	nlohmann::ordered_json o = nlohmann::ordered_json::object();
	for (auto &[index, name] : named)
		o[index] = {{"name", name}};
	return o;
}

uint32_t gid(const char *label)
{
	return task_type_gid(label, strlen(label));
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A plain task shows body 1, a parallel task its own body ids; the body
// pushes 11 on the subsystem and every task channel clears at its end.
TEST(ModelQuav, PlainAndParallelBodies)
{
	// Task 5 is plain and runs twice, which is accepted because its first run has ended; task 6 is
	// parallel and runs body 3.
	Thread t = quavThread({declare(20, 1, "t"), create("VTc", 30, 5, 1), create("VTC", 31, 6, 1),
		onBody("VTx", 40, 5, 0), onBody("VTe", 50, 5, 0), onBody("VTx", 60, 6, 3), onBody("VTe", 70, 6, 3),
		onBody("VTx", 80, 5, 0), onBody("VTe", 90, 5, 0)});
	// These show on types 12 and 14 while a body runs: the application id 4 as it is, and rank 2
	// as 3, which keeps rank 0 apart from the null 0.
	t.appId = 4;
	t.rank = 2;
	t.nranks = 3;
	Replay r({t}, {"-l"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string vst = r.dir / "thread.vst";
	const int64_t g = gid("t");
	// Times count from the first event, at clock 10; the rank is shown
	// plus one.
	EXPECT_EQ(records(vst, 1, 15), (Records{{0, 0}, {30, 1}, {40, 0}, {50, 3}, {60, 0}, {70, 1}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 10), (Records{{0, 0}, {30, 5}, {40, 0}, {50, 6}, {60, 0}, {70, 5}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 11), (Records{{0, 0}, {30, g}, {40, 0}, {50, g}, {60, 0}, {70, g}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 12), (Records{{0, 0}, {30, 4}, {40, 0}, {50, 4}, {60, 0}, {70, 4}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 14), (Records{{0, 0}, {30, 3}, {40, 0}, {50, 3}, {60, 0}, {70, 3}, {80, 0}}));
	EXPECT_EQ(records(vst, 1, 13), (Records{{0, 0}, {30, 11}, {40, 0}, {50, 11}, {60, 0}, {70, 11}, {80, 0}}));
	// The thread starts Progressing.
	EXPECT_EQ(records(vst, 1, 16), (Records{{0, 100}, {990, 0}}));
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 15), (Records{{0, 0}, {30, 1}, {40, 0}, {50, 3}, {60, 0}, {70, 1}, {80, 0}}));
}

// Subsystems stack and are closed in turn, while idle states replace each other: VPr, VPa and VPp
// write 101, 102 and 100 with no event to end them.
TEST(ModelQuav, SubsystemsAndIdleStates)
{
	// VSh at 30 pushes 6 over the 7 of VSN, and VSf at 40 brings 7 back. VHa at 75 and VSr at 76
	// are the ignored events, so type 13 has no record at 65 or 66.
	Replay r({quavThread({event("VSN", 20), event("VSh", 30), event("VSf", 40), event("VSn", 50), event("VS[", 60),
		event("VS]", 70), event("VHa", 75), event("VSr", 76), event("VHw", 80), event("VAk", 90), event("VAK", 100),
		event("VHW", 110), event("VPr", 120), event("VPa", 130), event("VPp", 140)})},
		{"-l"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string vst = r.dir / "thread.vst";
	// "VSN" enters the serving state and "VSn" leaves it; ignored events
	// write nothing.
	EXPECT_EQ(records(vst, 1, 13), (Records{{0, 0}, {10, 7}, {20, 6}, {30, 7}, {40, 0}, {50, 7}, {60, 0}, {70, 28},
					       {80, 27}, {90, 28}, {100, 0}}));
	EXPECT_EQ(records(vst, 1, 16), (Records{{0, 100}, {110, 101}, {120, 102}, {130, 100}, {990, 0}}));
}

TEST(ModelQuav, EventFailures)
{
	struct Case {
		const char *name;
		std::vector<Event> events;
		std::string first;
	};
	// Gives the cases a plain task 5 and a parallel task 6, so that one further event can break
	// either body id rule.
	const std::vector<Event> ready = {declare(20, 1, "t"), create("VTc", 30, 5, 1), create("VTC", 31, 6, 1)};
	auto after = [&](std::vector<Event> more) {
		std::vector<Event> all = ready;
		all.insert(all.end(), more.begin(), more.end());
		return all;
	};
	// A VTx payload of 2 bytes cannot hold the task id, and one of 4 bytes holds it but no body
	// id, hence two messages. In the nested case plain task 5 runs with body 0, which the message
	// reports as id=1.
	const Case cases[] = {
		{"VTx out of the CPU", after({event("KCO", 35), onBody("VTx", 40, 5, 0)}),
			"model_quav_event: current thread 1 out of CPU"},
		{"thread not active", {event("OHp", 20), event("VSh", 30)}, "model_quav_event: current thread 1 not active"},
		{"parallel body 0", after({onBody("VTx", 40, 6, 0)}),
			"update_task_state: the body_id must be > 0 for parallel task 6"},
		{"plain body not 0", after({onBody("VTx", 40, 5, 1)}),
			"update_task_state: the body_id must be 0 for non-parallel task 5"},
		{"missing task id", after({event("VTx", 40, {1, 0})}), "update_task_state: missing task id in payload"},
		{"missing body id", after({event("VTx", 40, u32s({5}))}), "update_task_state: missing body id in payload"},
		{"unknown task", after({onBody("VTx", 40, 9, 0)}), "update_task_state: cannot find task with id 9"},
		{"raw switch value", after({onBody("VTX", 40, 5, 0)}), "pre_task: unexpected event value X"},
		{"task event value", after({onBody("VTz", 40, 5, 0)}), "pre_task: unexpected Quav task event value"},
		{"creation payload", {event("VTc", 20, u32s({5}))}, "pre_task: unexpected payload size"},
		{"VSn without VSN", {event("VSn", 20)}, "chan_pop: quav.thread0.subsystem: channel stack empty"},
		{"unknown subsystem event", {event("VSz", 20)}, "process_ev: unknown Quav subsystem event"},
		{"unknown category", {event("VZz", 20)}, "process_ev: unknown Quav event category"},
		{"type not jumbo", {event("VYc", 20, u32s({1}))}, "pre_type: expecting a jumbo event"},
		{"type data too short", {jumboEvent("VYc", 20, {1, 0, 0, 0})},
			"pre_type: jumbo data of 4 bytes too short for a type id and a label"},
		{"label without its NUL", {jumboEvent("VYc", 20, {1, 0, 0, 0, 'a', 'b'})},
			"pre_type: label of task type 1 not terminated inside the event"},
		{"type event value", {jumboEvent("VYd", 20, typeData(1, "t"))}, "pre_type: unexpected event value d"},
		{"counters without counters", {counters(20, {1})}, "pre_hwc: got hwc event VWC but no counters enabled"},
		{"nested body over a running one", after({onBody("VTx", 40, 5, 0), onBody("VTx", 50, 6, 1)}),
			"body_execute: cannot nest body(id=1,taskid=6) over body(id=1,taskid=5) which is already running"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r({quavThread(c.events)});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
		EXPECT_TRUE(contains(errors, "model_event: event() failed for 'quav' model")) << r.messages->text();
	}
}

// Two counters on every thread: types 200 and 201 in both traces, titled by
// name, and a window file per counter and trace.
TEST(ModelQuav, CountersBecomeTypesAndWindowFiles)
{
	// Counter names come from the thread's metadata. Both threads get the same two, since a
	// different count or name stops creation.
	auto withHwc = [](Thread t) {
		t.extra = {{"quav.hwc", hwcObject({{"0", "cycles"}, {"1", "instr"}})}};
		return t;
	};
	// The counters keep their last value through the pause: at 50 the resumed thread shows 250 and
	// 7 again without a new VWC event. The thread's end writes the closing 0 at 990.
	Thread a = withHwc(quavThread({counters(20, {100, 7}), counters(30, {250, 7}), event("OHp", 40), event("OHr", 60),
		counters(70, {300, 9})}));
	Thread b = withHwc(quavThread({counters(25, {5, 6})}, 2, 1));
	Replay r({a, b});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string thread = r.dir / "thread.vst";
	// Every update is written, a repeated value too; a paused thread
	// shows null (0).
	EXPECT_EQ(records(thread, 1, 200), (Records{{0, 0}, {10, 100}, {20, 250}, {30, 0}, {50, 250}, {60, 300}, {990, 0}}));
	EXPECT_EQ(records(thread, 1, 201), (Records{{0, 0}, {10, 7}, {20, 7}, {30, 0}, {50, 7}, {60, 9}, {990, 0}}));
	EXPECT_EQ(records(thread, 2, 200), (Records{{0, 0}, {15, 5}, {990, 0}}));
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 200),
		(Records{{0, 0}, {10, 100}, {20, 250}, {30, 0}, {50, 250}, {60, 300}, {990, 0}}));
	EXPECT_EQ(records(r.dir / "cpu.vst", 2, 201), (Records{{0, 0}, {15, 6}, {990, 0}}));
	// A counter's type is 200 plus its index and its name alone is the title. VALUES stays empty,
	// as counter values have no labels.
	for (const char *vsc : {"thread.vsc", "cpu.vsc"}) {
		EXPECT_EQ(typeBlock(r.dir / vsc, 200), "0 200        cycles\nVALUES\n") << vsc;
		EXPECT_EQ(typeBlock(r.dir / vsc, 201), "0 201        instr\nVALUES\n") << vsc;
	}
	for (const char *file : {"cfg/thread/quav/hwc-cycles.cfg", "cfg/thread/quav/hwc-instr.cfg",
		     "cfg/cpu/quav/hwc-cycles.cfg", "cfg/cpu/quav/hwc-instr.cfg"})
		EXPECT_TRUE(fs::is_regular_file(r.dir / file)) << file;
	EXPECT_EQ(readFile(r.dir / "cfg/cpu/quav/hwc-instr.cfg"), readFile(LUMO_EMU_TEST_DATA_DIR "/golden-quav/hwc-instr.cfg"));
}

// Two counters are declared, so 2 x 8 = 16 bytes are expected: three values make 24 and fail, and
// so do 12 bytes, which hold no whole number of values.
TEST(ModelQuav, CounterEventOfTheWrongSizeFails)
{
	struct Case {
		const char *name;
		Event ev;
		std::string first;
	};
	const Case cases[] = {
		{"8 x n + 8 bytes", counters(20, {1, 2, 3}), "pre_hwc: unexpected hwc event with jumbo payload size 24 (expecting 16)"},
		{"fewer bytes", jumboEvent("VWC", 20, std::vector<uint8_t>(12)), "pre_hwc: unexpected hwc event with jumbo payload size 12 (expecting 16)"},
		{"not jumbo", event("VWC", 20, le<uint64_t>(1)), "pre_hwc: expecting a jumbo event"},
		{"other value", counters(20, {1, 2}), "pre_hwc: unknown quav hwc event VWc"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Event ev = c.ev;
		// The counters helper always writes VWC, so the last case, picked out by its message, gets
		// its event name changed here. Its payload has the right 16 bytes, leaving the name as the
		// only fault.
		if (c.first.find("VWc") != std::string::npos)
			ev.mcv = "VWc";
		Thread t = quavThread({ev});
		t.extra = {{"quav.hwc", hwcObject({{"0", "cycles"}, {"1", "instr"}})}};
		Replay r({t});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
	}
}

// The counter declarations are outside input: each fault stops creation
// with its message, and a name that would lead out of the trace's "cfg"
// folder is refused before anything is written.
TEST(ModelQuav, CounterDeclarationsAreChecked)
{
	using ojson = nlohmann::ordered_json;
	struct Case {
		const char *name;
		ojson first;
		ojson second;
		std::string error;
	};
	const ojson two = hwcObject({{"0", "cycles"}, {"1", "instr"}});
	// Most cases already fail on the first thread, whose declaration also sets the number of
	// counters; another count or name can only be noticed on the second. Two counters allow the
	// indices 0 and 1, so 2 is refused although it is below 100. "00" is a different key from "0"
	// but parses to the same number, which is how one index can be named twice.
	const Case cases[] = {
		{"parent in the name", hwcObject({{"0", "../x"}}), hwcObject({{"0", "../x"}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \"../x\": a counter name may not be empty, \".\" "
			"or \"..\" nor contain '/'"},
		{"folder in the name", hwcObject({{"0", "a/b"}}), hwcObject({{"0", "a/b"}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \"a/b\": a counter name may not be empty, \".\" "
			"or \"..\" nor contain '/'"},
		{"parents up to beside the trace", hwcObject({{"0", "../../../../../kordo-hwc-escape"}}),
			hwcObject({{"0", "../../../../../kordo-hwc-escape"}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \"../../../../../kordo-hwc-escape\": a counter "
			"name may not be empty, \".\" or \"..\" nor contain '/'"},
		{"dot dot", hwcObject({{"0", ".."}}), hwcObject({{"0", ".."}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \"..\": a counter name may not be empty, \".\" "
			"or \"..\" nor contain '/'"},
		{"dot", hwcObject({{"0", "."}}), hwcObject({{"0", "."}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \".\": a counter name may not be empty, \".\" "
			"or \"..\" nor contain '/'"},
		{"empty", hwcObject({{"0", ""}}), hwcObject({{"0", ""}}),
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc 0 \"\": a counter name may not be empty, \".\" "
			"or \"..\" nor contain '/'"},
		{"other count", two, hwcObject({{"0", "cycles"}}),
			"scan_thread: thread loom.host/proc.1/thread.2 defines 1 hardware counters, but emu already has 2"},
		{"index not a number", hwcObject({{"x", "cycles"}}), hwcObject({{"x", "cycles"}}),
			"scan_thread: failed to parse hwc index: x"},
		{"index with a blank", hwcObject({{" 0", "cycles"}}), hwcObject({{" 0", "cycles"}}),
			"scan_thread: failed to parse hwc index:  0"},
		{"index 100", hwcObject({{"100", "cycles"}}), hwcObject({{"100", "cycles"}}),
			"scan_thread: hwc index should be in [0, 100) range: 100"},
		{"negative index", hwcObject({{"-1", "cycles"}}), hwcObject({{"-1", "cycles"}}),
			"scan_thread: hwc index should be in [0, 100) range: -1"},
		{"index beyond the count", hwcObject({{"0", "cycles"}, {"2", "instr"}}), two,
			"scan_thread: hwc index 2 exceeds allocated counters 2"},
		{"one index twice", hwcObject({{"0", "cycles"}, {"00", "cycles"}}), two,
			"scan_thread: thread loom.host/proc.1/thread.1 names hwc index 0 twice"},
		{"member not an object", ojson{{"0", 5}}, two, "scan_thread: json_value_get_object() failed"},
		{"no name", ojson{{"0", ojson::object()}}, two, "scan_thread: json_object_get_string() for name failed"},
		{"other name", two, hwcObject({{"0", "cycles"}, {"1", "misses"}}), "scan_thread: hwc at 1 already defined as instr"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Thread a = quavThread({});
		a.extra = {{"quav.hwc", c.first}};
		Thread b = quavThread({}, 2, 1);
		b.extra = {{"quav.hwc", c.second}};
		Replay r({a, b});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		// The cause comes first, followed by two lines from hwc_create as the failure is passed
		// up.
		ASSERT_GE(errors.size(), 3u) << r.messages->text();
		EXPECT_EQ(errors[0], c.error);
		EXPECT_EQ(errors[1], "hwc_create: cannot parse HWC");
		EXPECT_EQ(errors[2], "hwc_create: scan_thread failed");
		// No window file anywhere, inside the trace or beside it.
		for (const fs::directory_entry &entry : fs::recursive_directory_iterator(r.dir.path()))
			EXPECT_EQ(entry.path().filename().string().find("hwc"), std::string::npos) << entry.path();
		// A name with enough parents would land outside the tree walked above, so the place beside
		// the trace is looked at too.
		EXPECT_FALSE(fs::exists(fs::path(r.dir.path()).parent_path() / "kordo-hwc-escape.cfg"));
	}
}

// With -b every thread must say whether it supports the breakdown; one
// that cannot only warns and leaves the breakdown out.
TEST(ModelQuav, BreakdownNeedsEveryThread)
{
	struct Case {
		const char *name;
		// One entry per thread. std::nullopt leaves the key out, which is an error, as is the
		// number 1; false is a valid answer and only turns the breakdown off.
		std::vector<std::optional<nlohmann::ordered_json>> flags;
		int result;
		std::string message;
	};
	const Case cases[] = {
		{"one missing", {true, std::nullopt}, -1, "ERROR: model_quav_create: missing quav.can_breakdown key: loom.host/proc.1/thread.2"},
		{"not a boolean", {true, 1}, -1,
			"ERROR: model_quav_create: expected boolean quav.can_breakdown key: loom.host/proc.1/thread.2"},
		{"one false", {true, false}, 1, "WARN: cannot enable breakdown for Quav model (suitable 1/2)"},
		{"all true", {true, true}, 1, "INFO: enabling breakdown for Quav model"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Thread> threads;
		for (size_t i = 0; i < c.flags.size(); i++) {
			Thread t = quavThread({}, (int) i + 1, (int) i);
			if (c.flags[i])
				t.extra = {{"quav.can_breakdown", *c.flags[i]}};
			threads.push_back(t);
		}
		std::vector<std::string> lines;
		bool breakdown;
		{
			Replay r(threads, {"-b"});
			EXPECT_EQ(r.result, c.result) << r.messages->text();
			if (r.result == 1)
				r.finishAndCheck();
			breakdown = fs::exists(r.dir / "quav-breakdown.vst");
			// The messages of a successful creation are cleared after
			// connection.
			lines = r.messages->lines();
		}
		if (c.result == -1) {
			EXPECT_TRUE(contains(lines, "lumoemu: " + c.message)) << c.name;
		}
		// The expectation hangs on the case's name, so renaming "all true" means changing this
		// line too.
		EXPECT_EQ(breakdown, std::string(c.name) == "all true");
	}
}

// An interrupted replay leaves type 11 without labels; a complete one
// names every type.
TEST(ModelQuav, TypeLabelsOnlyAfterACompleteReplay)
{
	for (bool interrupted : {false, true}) {
		SCOPED_TRACE(interrupted ? "interrupted" : "complete");
		Replay r({quavThread({declare(20, 1, "work"), create("VTc", 30, 5, 1), onBody("VTx", 40, 5, 0),
			onBody("VTe", 50, 5, 0)})});
		ASSERT_EQ(r.result, 1) << r.messages->text();
		// Clearing the flag after a full replay makes the finish step treat it as cut short,
		// without needing a broken trace.
		if (interrupted)
			r.e->finished = 0;
		r.finishAndCheck();
		const std::string label = "\n" + std::to_string(gid("work")) + " work\n";
		for (const char *vsc : {"thread.vsc", "cpu.vsc"}) {
			std::string block = typeBlock(r.dir / vsc, 11);
			// The block must exist in both runs, so that an empty one cannot pass for a block that
			// merely lacks its label.
			ASSERT_FALSE(block.empty()) << vsc;
			EXPECT_EQ(block.find(label) != std::string::npos, !interrupted) << block;
		}
	}
}

// VHw and VMa are left open, which gives the 2 in the message. The replay still returns 1, since
// open subsystems are reported only on finishing.
TEST(ModelQuav, EndOfTraceLinter)
{
	Replay r({quavThread({event("VHw", 20), event("VMa", 30)})}, {"-l"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.messages->clear();
	EXPECT_EQ(emu_finish(r.e.get()), -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_GE(errors.size(), 2u) << r.messages->text();
	EXPECT_EQ(errors[0], "end_lint: thread 1 ended with 2 stacked quav subsystems");
	EXPECT_EQ(errors[1], "model_quav_finish: end_lint failed");
}

// Two threads on two CPUs with the breakdown: the golden files hold every
// line of the breakdown trace.  Per CPU (times from clock 10):
//   CPU 0: 2 (no subsystem) at 0, 28 worker at 25, the type at 30, 28 at
//          50, 2 at 60, 101 (no thread: Resting) at 90;
//   CPU 1: 2 at 0, 6 hungry at 20, 101 resting at 40, 6 at 70, 2 at 80,
//          101 at 85.
// Row 1 holds the smaller of the two values, row 2 the larger, both from 0.
TEST(ModelQuav, GoldenBreakdown)
{
	// From 25 to 30 CPU 0 has 28 and CPU 1 has 6, so row 1 holds 6 and row 2 holds 28. At 60 CPU 0
	// drops to 2 while CPU 1 rests with 101, giving 2 and 101.
	Thread a = quavThread({declare(20, 1, "work"), create("VTc", 30, 5, 1), event("VHw", 35), onBody("VTx", 40, 5, 0),
		onBody("VTe", 60, 5, 0), event("VHW", 70)}, 1, 0, 100);
	// Resting hides the subsystem without removing it: the 6 pushed by VSh gives way to 101 at VPr
	// and returns at VPp, until VSf pops it.
	Thread b = quavThread({event("VSh", 30), event("VPr", 50), event("VPp", 80), event("VSf", 90)}, 2, 1, 95);
	for (Thread *t : {&a, &b})
		t->extra = {{"quav.can_breakdown", true}};
	Replay r({a, b}, {"-b"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	// The macro has to expand to a string literal, since it is joined to the folder name at
	// compile time.
	const std::string golden = LUMO_EMU_TEST_DATA_DIR "/golden-quav/";
	for (const char *ext : {".vst", ".vsc", ".row"}) {
		std::string file = std::string("quav-breakdown") + ext;
		EXPECT_EQ(readFile(r.dir / file), readFile(golden + file)) << file;
	}
}

} // namespace
