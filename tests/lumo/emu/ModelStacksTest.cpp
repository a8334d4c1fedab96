// The stack models of pindo, MPI, dorsk and the kernel, replayed in-process
// from scripted traces and checked in the written visualiser files.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lumo/emu/ModelTestSupport.hpp"
#include "lumo/emu/ReplaySupport.hpp"

using namespace lumoemu;
using namespace testtrace;
using namespace modeltest;

namespace {

const std::vector<std::pair<std::string, std::string>> stackModels = {
	{"pindo", "1.0.0"}, {"mpi", "1.0.0"}, {"dorsk", "1.0.0"}, {"kernel", "1.0.0"}};

Thread stackThread(std::vector<Event> events, int tid = 1)
{
	return modelThread(stackModels, std::move(events), tid);
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each model's events push and pop its values on the thread and on its CPU;
// nesting shows the inner value and then the outer one again.
TEST(ModelStacks, EventsPushAndPopTheirValues)
{
	struct Case {
		const char *name;
		std::vector<const char *> mcvs;
		int type;
		Records written;
	};
	// Events at clocks 20, 30, ...; times count from the first event, at 10.
	const Case cases[] = {
		{"pindo", {"DR[", "DC[", "DC]", "DR]", "DP[", "DP]"}, 30, {{0, 0}, {10, 1}, {20, 6}, {30, 1}, {40, 0}, {50, 8}, {60, 0}}},
		{"mpi", {"MUi", "MUI", "MW[", "Mce", "McE", "MW]"}, 25, {{0, 0}, {10, 1}, {20, 0}, {30, 4}, {40, 49}, {50, 4}, {60, 0}}},
		{"dorsk", {"TRt", "TRc", "TRC", "TRT", "TTw", "TTW"}, 20, {{0, 0}, {10, 8}, {20, 7}, {30, 8}, {40, 0}, {50, 12}, {60, 0}}},
		// The kernel's thread track follows the thread in any state: no null
		// at the start.
		{"kernel", {"KCO", "KCI"}, 45, {{10, 3}, {20, 0}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Event> events;
		uint64_t clock = 20;
		for (const char *mcv : c.mcvs) {
			events.push_back(event(mcv, clock));
			clock += 10;
		}
		Replay r({stackThread(events)}, {"-l"});
		ASSERT_EQ(r.result, 1) << r.messages->text();
		r.finishAndCheck();
		EXPECT_EQ(records(r.dir / "thread.vst", 1, c.type), c.written);
		Records cpu = c.written;
		if (c.type == 45)
			cpu.insert(cpu.begin(), {0, 0});
		EXPECT_EQ(records(r.dir / "cpu.vst", 1, c.type), cpu);
	}
}

// The event types, titled by track mode, with the labels in the models'
// orders: dorsk writes 8 before 7.
TEST(ModelStacks, TypesAndLabels)
{
	Replay r({stackThread({})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	const std::string thread = r.dir / "thread.vsc";
	const std::string cpu = r.dir / "cpu.vsc";
	EXPECT_EQ(typeBlock(thread, 30).rfind("0 30         PINDO subsystem of the ACTIVE thread\nVALUES\n", 0), 0u);
	EXPECT_EQ(typeBlock(cpu, 30).rfind("0 30         PINDO subsystem of the RUNNING thread\nVALUES\n", 0), 0u);
	EXPECT_EQ(typeBlock(thread, 25).rfind("0 25         MPI function of the RUNNING thread\nVALUES\n", 0), 0u);
	EXPECT_EQ(typeBlock(thread, 20).rfind("0 20         DORSK subsystem of the ACTIVE thread\nVALUES\n", 0), 0u);
	// The kernel's thread type keeps the trailing blank of an empty suffix.
	EXPECT_EQ(typeBlock(thread, 45),
		"0 45         Kernel context switch \nVALUES\n3    Context switch: Out of the CPU\n");

	const std::string dorsk = typeBlock(thread, 20);
	size_t seven = dorsk.find("\n7    Request: Processing a completed request\n");
	size_t eight = dorsk.find("\n8    Request: Testing a request\n");
	ASSERT_NE(seven, std::string::npos) << dorsk;
	ASSERT_NE(eight, std::string::npos) << dorsk;
	EXPECT_LT(eight, seven);
	EXPECT_NE(dorsk.find("\n6    Queue: Transfering to global array\n8 "), std::string::npos) << dorsk;
	EXPECT_NE(dorsk.find("\n7    Request: Processing a completed request\n9 "), std::string::npos) << dorsk;

	const std::string mpi = typeBlock(cpu, 25);
	EXPECT_NE(mpi.find("\n1    MPI_Init\n2    MPI_Init_thread\n"), std::string::npos) << mpi;
	EXPECT_NE(mpi.find("\n49   MPI_Iexscan\n"), std::string::npos) << mpi;
	const std::string pindo = typeBlock(thread, 30);
	EXPECT_NE(pindo.find("\n1    Dependencies: Registering task accesses\n"), std::string::npos) << pindo;
	EXPECT_NE(pindo.find("\n8    Spawn Function: Spawning a function\n"), std::string::npos) << pindo;
}

// Each failing event stops the replay with its message at the innermost
// level and the model's last word.
TEST(ModelStacks, EventFailures)
{
	struct Case {
		const char *name;
		std::vector<Event> events;
		std::string first;
		std::string last;
	};
	const Case cases[] = {
		{"MW] over another top", {event("MWa", 20), event("MW]", 30)},
			"chan_pop: mpi.thread0.function: expected value {int64_t 4} different from top of stack {int64_t 5}",
			"model_mpi_event: error processing mpi event"},
		{"pindo on an active thread that is not running", {event("OHc", 20), event("DR[", 30)},
			"model_pindo_event: current thread 1 not running", "model_event: event() failed for 'pindo' model"},
		{"mpi on a thread that is not running", {event("OHc", 20), event("MUi", 30)},
			"model_mpi_event: current thread 1 not running", "model_event: event() failed for 'mpi' model"},
		{"dorsk on a thread that is not running", {event("OHc", 20), event("TCi", 30)},
			"model_dorsk_event: current thread 1 not running", "model_event: event() failed for 'dorsk' model"},
		{"pindo category X", {event("DX[", 20)}, "process_ev: unknown PINDO event category",
			"model_pindo_event: error processing PINDO event"},
		{"pindo undefined DRx", {event("DRx", 20)}, "process_ev: unknown PINDO subsystem event",
			"model_pindo_event: error processing PINDO event"},
		{"mpi undefined", {event("MUz", 20)}, "process_ev: unknown mpi function event",
			"model_mpi_event: error processing mpi event"},
		{"dorsk undefined", {event("TCz", 20)}, "process_ev: unknown DORSK subsystem event",
			"model_dorsk_event: error processing DORSK event"},
		{"pop without a push", {event("DR]", 20)},
			"chan_pop: pindo.thread0.subsystem: channel stack empty",
			"model_pindo_event: error processing PINDO event"},
		{"same value pushed twice", {event("TCi", 20), event("TCi", 30)},
			"chan_push: dorsk.thread0.subsystem: same value as last_value {int64_t 1}",
			"model_dorsk_event: error processing DORSK event"},
		{"kernel category", {event("KXO", 20)}, "process_ev: unknown Kernel event category",
			"model_kernel_event: error processing Kernel event"},
		{"kernel value", {event("KCo", 20)}, "context_switch: unknown context switch event",
			"model_kernel_event: error processing Kernel event"},
		{"core event out of the CPU", {event("KCO", 20), event("OHp", 30)},
			"model_lumo_event: current thread 1 out of CPU", "model_event: event() failed for 'lumo' model"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r({stackThread(c.events)});
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
		EXPECT_TRUE(contains(errors, c.last)) << r.messages->text();
	}
}

// Out of the CPU and back, the thread takes core events again.  The kernel
// model has no thread-state test: a thread leaves its CPU while running.
TEST(ModelStacks, BackToTheCpuAcceptsCoreEvents)
{
	Replay r({stackThread({event("KCO", 20), event("KCI", 30), event("OHp", 40), event("KCO", 50), event("KCI", 60),
		event("OHr", 70)})});
	ASSERT_EQ(r.result, 1) << r.messages->text();
	EXPECT_EQ(r.th(0)->isOutOfCpu, 0);
	r.finishAndCheck();
	EXPECT_EQ(records(r.dir / "thread.vst", 1, 45), (Records{{10, 3}, {20, 0}, {40, 3}, {50, 0}}));
	// The CPU shows the running thread's value only.
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 45), (Records{{0, 0}, {10, 3}, {20, 0}}));
}

TEST(ModelStacks, EndOfTraceLinter)
{
	struct Case {
		const char *name;
		std::vector<std::string> options;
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
		Replay r({stackThread({event("DR[", 20), event("DC[", 30), event("MUi", 40), event("TLi", 50)})},
			c.options);
		ASSERT_EQ(r.result, 1) << r.messages->text();
		if (c.interrupted)
			r.e->finished = 0;
		r.messages->clear();
		EXPECT_EQ(emu_finish(r.e.get()), c.finish);
		std::vector<std::string> errors = linesOf(*r.messages);
		if (c.finish == 0) {
			EXPECT_TRUE(errors.empty()) << r.messages->text();
			continue;
		}
		const std::vector<std::string> expected = {
			"end_lint: thread 1 ended with 1 stacked mpi functions",
			"model_mpi_finish: end_lint failed",
			"model_finish: finish failed for model 'M'",
			"end_lint: thread 1 ended with 1 stacked dorsk subsystems",
			"model_dorsk_finish: end_lint failed",
			"model_finish: finish failed for model 'T'",
		};
		// Finish runs in character order: D, M, T.
		ASSERT_GE(errors.size(), 9u) << r.messages->text();
		EXPECT_EQ(errors[0], "end_lint: thread 1 ended with 2 stacked pindo subsystems");
		EXPECT_EQ(errors[1], "model_pindo_finish: end_lint failed");
		EXPECT_EQ(errors[2], "model_finish: finish failed for model 'D'");
		EXPECT_EQ(std::vector<std::string>(errors.begin() + 3, errors.begin() + 9), expected);
	}
}

} // namespace
