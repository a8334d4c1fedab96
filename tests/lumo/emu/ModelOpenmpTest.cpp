// The OpenMP model replayed in-process from scripted traces, checked in the
// written visualiser files.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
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

// Builds short OpenMP event traces, replays them in-process and compares the records that come
// out. Helpers encode the events, openmpThread wraps them between a thread start and end, and a
// Replay runs the result with the given options. Passing traces go through finishAndCheck before
// their files are read; failing ones are judged by the first error line, which carries the cause.
// A type must be declared before a task is created from it, and the task created before it runs.
const std::vector<std::pair<std::string, std::string>> openmpModels = {{"openmp", "1.2.1"}};

// The payload is a 4-byte type id, then the label with its closing NUL; the failure cases below
// cut it to 3 bytes or drop the NUL.
Event declare(uint64_t clock, uint32_t id, const std::string &label)
{
	return jumboEvent("POc", clock, typeData(id, label));
}

// The task id comes first and the type id second, 8 bytes in all; neither may be 0.
Event create(uint64_t clock, uint32_t task, uint32_t type)
{
	return event("PPc", clock, u32s({task, type}));
}

// The same 4-byte payload serves two kinds of event: PPx and PPe read a task id, PQx and PQe the
// id of a declared type.
Event withId(const char *mcv, uint64_t clock, uint32_t id)
{
	return event(mcv, clock, u32s({id}));
}

// Events must lie in clock order between the start at 10 and end, because a stream whose clock
// goes backwards stops the replay.
Thread openmpThread(std::vector<Event> events, int tid = 1, int cpu = 0, uint64_t end = 1000)
{
	return modelThread(openmpModels, std::move(events), tid, cpu, end);
}

// The value written for a type comes from its label, not from the id it was declared with, so
// expectations are computed here.
uint32_t gid(const char *label)
{
	return task_type_gid(label, strlen(label));
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// "PPx" pushes the task id and its type, "PPe" pops both; a worksharing
// begun inside the task stacks its type over the task's on the label.
TEST(ModelOpenmp, TasksAndWorksharingStackOnTheLabel)
{
	// The label stack holds the task from clock 40, the loop over it from 50, the task again from
	// 65 and nothing from 75. Subsystems stack separately: 31, 19, 12 and back. Each begin has its
	// end, as the end check turned on by -l demands.
	Replay r({openmpThread({declare(20, 1, "task"), declare(21, 2, "loop"), create(30, 7, 1), event("PH[", 35),
		withId("PPx", 40, 7), event("PT[", 45), withId("PQx", 50, 2), event("PWs", 55), event("PWS", 60),
		withId("PQe", 65, 2), event("PT]", 70), withId("PPe", 75, 7), event("PH]", 80)})},
		{"-l"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string vst = r.dir / "thread.vst";
	const int64_t task = gid("task");
	const int64_t loop = gid("loop");
	// Times count from the first event, at clock 10.
	EXPECT_EQ(records(vst, 1, 51), (Records{{0, 0}, {30, task}, {40, loop}, {55, task}, {65, 0}}));
	// Worksharing pushes only a label, so the task id stays 7 from 30 to 65 while the label
	// changes twice.
	EXPECT_EQ(records(vst, 1, 52), (Records{{0, 0}, {30, 7}, {65, 0}}));
	EXPECT_EQ(records(vst, 1, 50), (Records{{0, 0}, {25, 31}, {35, 19}, {45, 12}, {50, 19}, {60, 31}, {70, 0}}));
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 51), (Records{{0, 0}, {30, task}, {40, loop}, {55, task}, {65, 0}}));
	for (const char *vsc : {"thread.vsc", "cpu.vsc"}) {
		std::string block = typeBlock(r.dir / vsc, 51);
		EXPECT_NE(block.find("\n" + std::to_string(task) + " task\n"), std::string::npos) << block;
		EXPECT_NE(block.find("\n" + std::to_string(loop) + " loop\n"), std::string::npos) << block;
	}
	// "task ID" keeps its blank.
	EXPECT_EQ(typeBlock(r.dir / "thread.vsc", 52), "0 52         OpenMP task ID of the ACTIVE thread\nVALUES\n");
	std::string subsystems = typeBlock(r.dir / "cpu.vsc", 50);
	EXPECT_EQ(subsystems.rfind("0 50         OpenMP subsystem of the RUNNING thread\nVALUES\n9    Work-distribution: Distribute\n", 0), 0u)
		<< subsystems;
	EXPECT_NE(subsystems.find("\n5    Barrier: Task\n4    Barrier: Spin wait\n26   Runtime: Attached\n"), std::string::npos)
		<< subsystems;
}

// Expects identical files with and without the spin-wait events. One PBs against two PBS would
// unbalance a stack, so the test also shows that neither event pushes or pops.
TEST(ModelOpenmp, SpinWaitsChangeNothing)
{
	std::vector<Event> base = {event("PBb", 20), event("PBB", 40)};
	std::map<std::string, std::string> written;
	{
		Replay plain({openmpThread(base)});
		ASSERT_EQ(plain.result, 1) << plain.messages->text();
		plain.finishAndCheck();
		for (const char *file : {"thread.vst", "cpu.vst"})
			written[file] = readFile(plain.dir / file);
	}
	Replay r({openmpThread({event("PBb", 20), event("PBs", 25), event("PBS", 30), event("PBS", 35), event("PBB", 40)})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	for (const char *file : {"thread.vst", "cpu.vst"})
		EXPECT_EQ(readFile(r.dir / file), written[file]) << file;
}

// The first error must be the exact cause, so changing the order of checks in the model can change
// which message a case gets.
TEST(ModelOpenmp, EventFailures)
{
	struct Case {
		const char *name;
		std::vector<Event> events;
		std::string first;
	};
	const std::vector<Event> ready = {declare(20, 1, "t"), create(30, 7, 1)};
	// Puts the extra events after a declared type 1 and a created task 7, so a case fails on its
	// own event.
	auto after = [&](std::vector<Event> more) {
		std::vector<Event> all = ready;
		all.insert(all.end(), more.begin(), more.end());
		return all;
	};
	// In the last case type 1 is declared, so PQe passes the type lookup and fails only on the
	// empty label stack. Ending task 7 before it ran likewise finds the task but no body 1.
	const Case cases[] = {
		{"active thread not running", {event("OHc", 20), event("PBb", 30)},
			"model_openmp_event: current thread 1 not running"},
		{"unknown subsystem event", {event("PBz", 20)}, "process_ev: unknown openmp function event"},
		{"unknown category", {event("PZz", 20)}, "process_ev: unknown event category"},
		{"pop of another subsystem", {event("PBb", 20), event("PBJ", 30)},
			"chan_pop: openmp.thread0.subsystem: expected value {int64_t 2} different from top of stack {int64_t 3}"},
		{"type not jumbo", {event("POc", 20, u32s({1}))}, "pre_type: expecting a jumbo event"},
		{"type data too short", {jumboEvent("POc", 20, {1, 0, 0})},
			"pre_type: jumbo data of 3 bytes too short for a type id and a label"},
		{"label without its NUL", {jumboEvent("POc", 20, {1, 0, 0, 0, 'x'})},
			"pre_type: label of task type 1 not terminated inside the event"},
		{"type event value", {jumboEvent("POd", 20, typeData(1, "t"))}, "pre_type: unexpected event value d"},
		{"creation payload", {declare(20, 1, "t"), event("PPc", 30, u32s({7, 1, 0}))}, "update_task: unexpected payload size"},
		{"task id 0", {declare(20, 1, "t"), create(30, 0, 1)}, "update_task: taskid cannot be 0"},
		{"type id 0", {declare(20, 1, "t"), create(30, 7, 0)}, "update_task: typeid cannot be 0"},
		{"unknown type", {create(30, 7, 3)}, "task_create: unknown type id 3"},
		{"missing task id", after({event("PPx", 40, {7, 0})}), "update_task: missing task id in payload"},
		{"execute task 0", after({withId("PPx", 40, 0)}), "update_task: taskid cannot be 0"},
		{"unknown task", after({withId("PPx", 40, 8)}), "update_task: cannot find task with id 8"},
		{"end of a task not running", after({withId("PPe", 40, 7)}), "task_end: cannot find body with id 1 in task 7"},
		{"task event value", after({withId("PPz", 40, 7)}), "update_task: unexpected task event value"},
		{"worksharing value", after({withId("PQz", 40, 1)}), "update_ws: unexpected ws event value z"},
		{"missing worksharing id", after({event("PQx", 40, {1, 0})}), "update_ws: missing worksharing id in payload"},
		{"worksharing type 0", after({withId("PQx", 40, 0)}), "update_ws: worksharing type id cannot be 0"},
		{"unknown worksharing type", after({withId("PQx", 40, 2)}), "update_ws: cannot find ws with type 2"},
		{"worksharing end without its begin", after({withId("PQe", 40, 1)}),
			"chan_pop: openmp.thread0.label: channel stack empty"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r({openmpThread(c.events)});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
		EXPECT_TRUE(contains(errors, "model_event: event() failed for 'openmp' model")) << r.messages->text();
	}
}

// Two begins without ends do not disturb the replay, which returns 1; only finishing reports them.
// Messages are cleared first so that errors[0] comes from the finish step.
TEST(ModelOpenmp, EndOfTraceLinter)
{
	Replay r({openmpThread({event("PH[", 20), event("PBj", 30)})}, {"-l"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.messages->clear();
	EXPECT_EQ(emu_finish(r.e.get()), -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_GE(errors.size(), 2u) << r.messages->text();
	EXPECT_EQ(errors[0], "end_lint: thread 1 ended with 2 stacked openmp functions");
	EXPECT_EQ(errors[1], "model_openmp_finish: end_lint failed");
}

// Two threads on two CPUs with the breakdown: the golden files hold every
// line of the breakdown trace.  Per CPU (times from clock 10), the label
// where there is one, else the subsystem, else null (0):
//   CPU 0: 31 worker loop at 10, the task's type at 30, 31 at 50, 0 at 70;
//   CPU 1: 1 fork barrier at 20, the loop's type at 40, 1 at 60, 0 at 80.
// Nothing is written before the first value; row 1 holds the smaller of
// the two values, row 2 the larger.
TEST(ModelOpenmp, GoldenBreakdown)
{
	// From 20 to 30 CPU 0 has 31 and CPU 1 has 1, so row 1 holds 1 and row 2 holds 31. At 70 CPU 0
	// falls to 0 and the rows become 0 and 1.
	Thread a = openmpThread({declare(15, 1, "task"), create(16, 7, 1), event("PH[", 20), withId("PPx", 40, 7),
		withId("PPe", 60, 7), event("PH]", 80)}, 1, 0, 100);
	Thread b = openmpThread({declare(15, 2, "loop"), event("PBf", 30), withId("PQx", 50, 2), withId("PQe", 70, 2),
		event("PBF", 90)}, 2, 1, 95);
	b.pid = 2;
	Replay r({a, b}, {"-b"});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string golden = LUMO_EMU_TEST_DATA_DIR "/golden-openmp/";
	for (const char *ext : {".vst", ".vsc", ".row"}) {
		std::string file = std::string("openmp-breakdown") + ext;
		EXPECT_EQ(readFile(r.dir / file), readFile(golden + file)) << file;
	}
}

} // namespace
