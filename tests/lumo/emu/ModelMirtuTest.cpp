// The FPGA task-library model replayed in-process from scripted traces of
// the runtime's FPGA instrumentation thread.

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

Event fpga(uint64_t clock, uint64_t value, uint32_t id, uint32_t type, const char *mcv = "Xse")
{
	return event(mcv, clock, fields({le<uint64_t>(value), le<uint32_t>(id), le<uint32_t>(type)}));
}

// The instrumentation thread of one accelerator, beside a worker.
std::vector<Thread> fpgaTrace(std::vector<Event> events)
{
	Thread worker = modelThread({}, {}, 1, 0, 1000);
	Thread fpgaThread;
	fpgaThread.tid = 2;
	fpgaThread.cpus = worker.cpus;
	fpgaThread.require = {{"mirtu", "1.0.0"}};
	fpgaThread.events = std::move(events);
	return {worker, fpgaThread};
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The channel shows the 64-bit value when the id is 85 (a reverse-offloaded
// task), else the id, whatever the value.
TEST(ModelMirtu, ValueOrIdPushedAndPopped)
{
	Replay r(fpgaTrace({fpga(100, 6660, 85, 0), fpga(200, 6660, 85, 1), fpga(300, 1234, 80, 0), fpga(350, 7, 78, 0),
		fpga(360, 7, 78, 1), fpga(400, 99, 80, 1)}));
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	// Times count from the first event, the worker's start at clock 10; the
	// thread's row is 2.
	EXPECT_EQ(records(r.dir / "thread.vst", 2, 99), (Records{{90, 6660}, {190, 0}, {290, 80}, {340, 78}, {350, 80}, {390, 0}}));
	EXPECT_EQ(records(r.dir / "cpu.vst", 1, 99), Records{});
	std::string block = typeBlock(r.dir / "thread.vsc", 99);
	EXPECT_EQ(block.rfind("0 99         FPGA mirtu subsystem \nVALUES\n1    Waiting for tasks\n", 0), 0u) << block;
	EXPECT_NE(block.find("\n80   Running user task\n6660 Reverse Offload user task\n"), std::string::npos) << block;
	EXPECT_EQ(typeBlock(r.dir / "cpu.vsc", 99), "");
}

TEST(ModelMirtu, NoEventNoType)
{
	Replay r(fpgaTrace({}));
	ASSERT_EQ(r.result, 1) << r.messages->text();
	r.finishAndCheck();
	EXPECT_EQ(typeBlock(r.dir / "thread.vsc", 99), "");
	EXPECT_EQ(readFile(r.dir / "thread.vst").find(":99:"), std::string::npos);
}

TEST(ModelMirtu, EventFailures)
{
	struct Case {
		const char *name;
		std::vector<Event> events;
		std::string first;
	};
	const Case cases[] = {
		{"type 2", {fpga(100, 1, 80, 2)}, "process_ev: unknown value 2"},
		{"category", {fpga(100, 1, 80, 0, "Xte")}, "process_ev: unknown mirtu event category"},
		{"value", {fpga(100, 1, 80, 0, "Xsf")}, "process_ev: unknown event value"},
		{"short payload", {event("Xse", 100, fields({le<uint64_t>(1), le<uint32_t>(80)}))},
			"process_ev: payload must be 16 bytes"},
		{"pop of another value", {fpga(100, 1, 80, 0), fpga(200, 1, 78, 1)},
			"chan_pop: mirtu.thread1.subsystem: expected value {int64_t 78} different from top of stack {int64_t 80}"},
		{"the same value twice", {fpga(100, 1, 80, 0), fpga(200, 1, 80, 0)},
			"chan_push: mirtu.thread1.subsystem: same value as last_value {int64_t 80}"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Replay r(fpgaTrace(c.events));
		EXPECT_EQ(r.result, -1);
		std::vector<std::string> errors = linesOf(*r.messages);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors[0], c.first) << r.messages->text();
		EXPECT_TRUE(contains(errors, "model_mirtu_event: error processing mirtu event")) << r.messages->text();
	}
}

// The channel has no trace flags, so a reverse-offloaded task whose value
// is 0 fails the replay when the value is written.
TEST(ModelMirtu, ValueZeroIsForbidden)
{
	Replay r(fpgaTrace({fpga(100, 0, 85, 0)}));
	EXPECT_EQ(r.result, -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_FALSE(errors.empty());
	EXPECT_EQ(errors[0].rfind("emit: forbidden value 0 in channel mirtu.thread1.subsystem", 0), 0u) << r.messages->text();
	EXPECT_TRUE(contains(errors, "emu_step: bay_propagate failed")) << r.messages->text();
}

// The accelerator's events carry device times converted to the CPU clock,
// which may lie before an earlier event of the same stream; the thread
// writes no unordered region around them, so the replay stops.
TEST(ModelMirtu, DeviceTimesBeforeEarlierEventsStopTheReplay)
{
	Replay r(fpgaTrace({fpga(200, 1, 80, 0), fpga(150, 1, 80, 1)}));
	EXPECT_EQ(r.result, -1);
	std::vector<std::string> errors = linesOf(*r.messages);
	ASSERT_FALSE(errors.empty());
	EXPECT_EQ(errors[0].rfind("stream_step: clock goes backwards 200 -> 150 in stream", 0), 0u) << r.messages->text();
}

} // namespace
