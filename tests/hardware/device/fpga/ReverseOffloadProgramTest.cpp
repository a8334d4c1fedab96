// A program whose FPGA task asks the host for tasks (ReverseOffloadProgram.c),
// each run in a process of its own on three CPUs, through the build tree's
// loader and variants, on a simulated board with one spawnHost accelerator
// and spawn queues.  Three CPUs: with pinned polling, the reverse-offload
// service and the accelerator's stream service each keep one, and main
// needs the third.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sched.h>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "loader/ProgramRun.hpp"
#include "lumo/support/TraceReader.hpp"
#include "tasks/TaskInfoManager.hpp"

using namespace entry_test;

namespace {
	const unsigned Patience = 300;

	bool contains(const std::string &text, const std::string &part)
	{
		return text.find(part) != std::string::npos;
	}

	const uint64_t SpawnHostType = ((uint64_t) 1 << 32) | simple_hash_str("spawnHost");

	//! The environment of a run on the spawnHost board, with the options.
	std::vector<std::string> onBoard(const Scratch &scratch, const std::string &options)
	{
		const std::vector<uint8_t> block = fpga_test::BlockBuilder()
			.types({{1, SpawnHostType, 300000, "spawnHost"}})
			.feature(BIT_FEATURE_INST)
			.feature(BIT_FEATURE_HWCOUNTER)
			.feature(BIT_FEATURE_SPAWN_Q)
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.spawnIn(0xA0200000, 12)
			.spawnOut(0xA0300000, 48)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000)
			.bytes();
		std::ofstream(scratch.dir() + "/spawn.bitinfo", std::ios::binary).write((const char *) block.data(), block.size());
		// The counter runs at the accelerator's 300 MHz, which the
		// instrumentation's time conversion assumes.
		std::ofstream(scratch.dir() + "/board") << "bitinfo spawn.bitinfo\ndma-limit 268435456\nkernel " << SpawnHostType
			<< " spawn-host\nmodel 300000000\n";
		return {std::string("LD_LIBRARY_PATH=") + FPGA_SIMULATED_LIBRARY_DIR, "FPGA_SIMULATED_BOARD=" + scratch.dir() + "/board",
			"KORDO_CONFIG_OVERRIDE=devices.fpga.requested_fpga_memory=64M," + options};
	}

	Outcome runOnThreeCpus(const Scratch &scratch, const std::vector<std::string> &arguments, const std::string &options)
	{
		FirstCpus cpus(3);
		if (!cpus.ok()) {
			Outcome none;
			none.err = "needs three CPUs";
			return none;
		}
		return run(REVERSE_OFFLOAD_PROGRAM, arguments, onBoard(scratch, options), scratch, Patience);
	}

	const char *const RoundTripOutput = "words: 42 44 46 48\nhost tasks: 2\nOK\n";
} // namespace

class ReverseOffloadOnBoard : public ::testing::TestWithParam<const char *> {
};

// The words go to FPGA memory with the task; each host task stages them in,
// adds 10 and writes them back; the kernel then doubles what it finds; the
// words come back with the task: (x + 20) * 2.
TEST_P(ReverseOffloadOnBoard, HostTasksChangeFPGAMemoryAndTheAcceleratorSeesIt)
{
	Scratch scratch;
	const Outcome outcome = runOnThreeCpus(scratch, {"round-trip"},
		std::string("devices.fpga.reverse_offload=true,") + GetParam());
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_FALSE(outcome.timedOut);
	EXPECT_EQ(outcome.out, RoundTripOutput) << outcome.err;
	EXPECT_FALSE(contains(outcome.err, "Warning")) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Variants, ReverseOffloadOnBoard,
	::testing::Values("version.debug=false,devices.fpga.polling.pinned=true",
		"version.debug=false,devices.fpga.polling.pinned=false",
		"version.debug=true,devices.fpga.polling.pinned=true",
		"version.debug=true,devices.fpga.polling.pinned=false"));

// Without the service the accelerator's requests stay queued: no host task
// runs while the accelerator waits for them for three seconds.  With the
// service on, the same wait sees both, so the second run is the first's
// control; its wait ends when both ran and is long enough that a loaded
// machine cannot make it miss them.
TEST(ReverseOffloadOnBoardOff, TheRequestsStayQueued)
{
	Scratch scratch;
	Outcome outcome = runOnThreeCpus(scratch, {"wait"}, "version.debug=false,devices.fpga.reverse_offload=false");
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "host-runs=0\n") << outcome.err;

	outcome = runOnThreeCpus(scratch, {"wait", "60000"}, "version.debug=false,devices.fpga.reverse_offload=true");
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, std::string("host-runs=2\n") + RoundTripOutput) << outcome.err;
}

// What the accelerator writes is refused before any host memory is written:
// the run ends with the error naming the type and the field, in the
// optimised variant too, and main never gets past its taskwait.
TEST(ReverseOffloadOnBoardHostile, EachHostileFieldIsFatalInEveryVariant)
{
	const uint64_t hostType = ((uint64_t) 1 << 33) | simple_hash_str("hostAdd");
	const std::string name = "Reverse offload: request of type host-add (" + std::to_string(hostType) + "): ";
	const struct {
		const char *_mode;
		std::string _message;
	} cases[] = {
		{"outside", name + "copy 0 at address 0x10 of size 32 is outside the accelerator's memory pool"},
		{"arg-index", name + "copy 0 has argIdx 3, not below numArgs 3"},
	};
	for (const auto &entry : cases) {
		for (const char *debug : {"false", "true"}) {
			SCOPED_TRACE(std::string(entry._mode) + " debug=" + debug);
			Scratch scratch;
			const Outcome outcome = runOnThreeCpus(scratch, {entry._mode},
				std::string("devices.fpga.reverse_offload=true,version.debug=") + debug);
			EXPECT_NE(outcome.status, 0);
			EXPECT_FALSE(outcome.timedOut);
			EXPECT_TRUE(contains(outcome.err, entry._message)) << outcome.err;
			EXPECT_EQ(outcome.out, "");
		}
	}
}

// The traced run: the accelerator's burst records reach the instrumentation
// thread's stream as "Xse" events at device times converted to the trace
// clock, earlier than events already in that stream, inside unordered
// regions; lumosort sorts them and lumoemu replays the whole trace.
TEST(ReverseOffloadOnBoardTraced, TheBurstsSortAndReplay)
{
	for (const char *debug : {"false", "true"}) {
		SCOPED_TRACE(std::string("debug=") + debug);
		Scratch scratch;
		const std::string traceDir = scratch.dir() + "/cwd/trace";
		std::vector<std::string> env = onBoard(scratch,
			std::string("devices.fpga.reverse_offload=true,version.instrument=lumo,version.debug=") + debug);
		env.push_back("LUMO_TRACEDIR=" + traceDir);
		Outcome outcome;
		{
			FirstCpus cpus(3);
			ASSERT_TRUE(cpus.ok()) << "needs three CPUs";
			outcome = run(REVERSE_OFFLOAD_PROGRAM, {"round-trip"}, env, scratch, Patience);
		}
		ASSERT_EQ(outcome.status, 0) << outcome.err;
		EXPECT_EQ(outcome.out, RoundTripOutput) << outcome.err;

		// One accelerator task: its burst opens and closes once, on a
		// stream of its own, inside a region; the two host tasks begin and
		// end on the service's stream.
		unsigned opens = 0, closes = 0, hostBegins = 0, hostEnds = 0;
		uint64_t openValue = 0, closeValue = 0;
		for (const trace::Stream &stream : trace::readTrace(traceDir)) {
			int depth = 0;
			bool burstStream = false;
			for (const trace::Event &ev : stream.events) {
				if (ev.mcv == "OU[")
					depth++;
				if (ev.mcv == "OU]")
					depth--;
				if (ev.mcv != "Xse")
					continue;
				ASSERT_EQ(ev.payload.size(), 16u);
				const uint64_t value = ev.field<uint64_t>(0);
				const uint32_t id = ev.field<uint32_t>(8), type = ev.field<uint32_t>(12);
				if (id == 80) {
					EXPECT_EQ(depth, 1) << "a burst event outside an unordered region";
					burstStream = true;
					(type == 0 ? opens : closes)++;
					(type == 0 ? openValue : closeValue) = value;
				} else {
					EXPECT_EQ(id, 6660u);
					EXPECT_EQ(value, 36u);
					(type == 0 ? hostBegins : hostEnds)++;
				}
			}
			EXPECT_EQ(depth, 0) << stream.relativeDir;
			if (burstStream) {
				EXPECT_GT(std::count_if(stream.events.begin(), stream.events.end(),
					[](const trace::Event &ev) { return ev.mcv == "OU["; }), 0);
			}
		}
		EXPECT_EQ(opens, 1u);
		EXPECT_EQ(closes, 1u);
		EXPECT_EQ(openValue, closeValue) << "the task's id on both";
		EXPECT_EQ(hostBegins, 2u);
		EXPECT_EQ(hostEnds, 2u);

		Outcome sorted = run(LUMOSORT, {traceDir}, {}, scratch, Patience);
		ASSERT_EQ(sorted.status, 0) << sorted.err;
		sorted = run(LUMOSORT, {"-c", traceDir}, {}, scratch, Patience);
		EXPECT_EQ(sorted.status, 0) << sorted.err;
		// Sorted, the bursts lie inside their thread's life: the device
		// clock and the start time read from the board agree.
		for (const trace::Stream &stream : trace::readTrace(traceDir)) {
			const bool bursts = std::any_of(stream.events.begin(), stream.events.end(),
				[](const trace::Event &ev) { return ev.mcv == "Xse" && ev.field<uint32_t>(8) == 80; });
			if (!bursts)
				continue;
			EXPECT_EQ(stream.events.front().mcv, "OHx") << stream.relativeDir;
			EXPECT_EQ(stream.events.back().mcv, "OHe") << stream.relativeDir;
		}
		const Outcome emu = run(LUMOEMU, {"-l", traceDir}, {"LUMO_CONFIG_DIR=" LUMO_SHIPPED_CONFIG_DIR}, scratch, Patience);
		EXPECT_EQ(emu.status, 0) << emu.err;
		EXPECT_TRUE(contains(emu.err, "emulation finished ok")) << emu.err;
	}
}
