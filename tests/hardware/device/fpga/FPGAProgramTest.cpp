// The sample program and an FPGA C-interface program, each in a process of
// its own, on the simulated board (its libraries first on the library
// search path) through the build tree's loader and variants.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "loader/ProgramRun.hpp"
#include "tasks/TaskInfoManager.hpp"

using namespace entry_test;

namespace {
	// Runs two small programs as child processes and judges each by its exit status, standard
	// output and standard error. A test builds the child's environment from boardLibraries,
	// override() and sometimes variables of its own, then hands it to run() with a Scratch
	// directory and reads the Outcome. Separate processes let a case end in a fatal error, or
	// choose another runtime variant, without disturbing the test process.
	const std::string boardLibraries = std::string("LD_LIBRARY_PATH=") + FPGA_SIMULATED_LIBRARY_DIR;

	//! The override with the options of a case; a small pool when emulated
	//! (4 GiB of address space).
	std::string override(const std::string &options)
	{
		std::string value = "KORDO_CONFIG_OVERRIDE=" + options;
#if FPGA_PROGRAM_TEST_EMULATED
		// The leading comma relies on options being non-empty, as it is in every call here:
		// "version.debug=false" becomes
		// "version.debug=false,devices.fpga.requested_fpga_memory=64M".
		value += ",devices.fpga.requested_fpga_memory=64M";
#endif
		return value;
	}

	bool contains(const std::string &text, const std::string &part)
	{
		return text.find(part) != std::string::npos;
	}

	const unsigned Patience = 600;
} // namespace

// The parameter is the option string that goes to override(), so one test body serves every
// configuration.
class SampleOnBoard : public ::testing::TestWithParam<const char *> {
};

TEST_P(SampleOnBoard, PrintsResultIsOK)
{
	Scratch scratch;
	const Outcome outcome = run(FPGA_SAMPLE_PROGRAM, {}, {boardLibraries, override(GetParam())}, scratch, Patience);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "Result is OK!\n") << outcome.err;
	// A run can print the right result and still warn, so standard error is searched separately.
	EXPECT_FALSE(contains(outcome.err, "Warning")) << outcome.err;
}

// Every variant, and the copy modes.  With monitoring on, the debug
// variant checks at shutdown that every task's instance was accounted for:
// an accelerator task that monitoring never saw execute stayed pending.
INSTANTIATE_TEST_SUITE_P(FPGA, SampleOnBoard,
	::testing::Values("version.debug=false", "version.debug=true", "version.debug=true,monitoring.enabled=true",
		"version.debug=false,version.instrument=verbose", "version.debug=true,version.instrument=verbose",
		"version.debug=false,version.instrument=lumo", "version.debug=true,version.instrument=lumo",
		"devices.fpga.mem_sync_type=async", "devices.fpga.mem_sync_type=forced async"));

TEST(SampleOnBoardFailures, WrongCaseSyncIsFatalInTheOptimisedVariant)
{
	Scratch scratch;
	const Outcome outcome = run(FPGA_SAMPLE_PROGRAM, {},
		{boardLibraries, override("version.debug=false,devices.fpga.mem_sync_type=Sync")}, scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	EXPECT_TRUE(contains(outcome.err, "Config value Sync is not valid for devices.fpga.mem_sync_type")) << outcome.err;
	// Empty output shows that the process stopped before it printed a result.
	EXPECT_EQ(outcome.out, "");
}

TEST(SampleOnBoardFailures, WithoutTheBoardTheTaskLibraryCannotInit)
{
	Scratch scratch;
	// boardLibraries is left out here, so the simulated libraries are not put on the child's
	// search path.
	const Outcome outcome = run(FPGA_SAMPLE_PROGRAM, {}, {override("version.debug=false")}, scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	EXPECT_TRUE(contains(outcome.err, "Mirtu: Can't init")) << outcome.err;
}

TEST(SampleOnBoardFailures, TracingNeedsTheInstrumentationFeature)
{
	Scratch scratch;
	// The same number goes into the bitstream's type table and the board's kernel line, which ties
	// the accelerator to the model that executes it.
	const uint64_t vecdot = ((uint64_t) 1 << 32) | simple_hash_str("vecdotExample");
	// Unlike defaultBlock(), this makes no feature() call, so the instrumentation bit is not
	// requested, while the queues, reset and counter are still described.
	const std::vector<uint8_t> block = fpga_test::BlockBuilder()
		.types({{2, vecdot, 300000, "vecdotExample"}})
		.cmdIn(0xA0000000, 64)
		.cmdOut(0xA0100000, 64)
		.managedRstn(0xA0400000)
		.hwcounter(0xA0500000)
		.bytes();
	// Both files are written through temporary streams, which close at the end of their
	// statements, so the contents are complete before the child starts.
	std::ofstream(scratch.dir() + "/plain.bitinfo", std::ios::binary).write((const char *) block.data(), block.size());
	std::ofstream(scratch.dir() + "/board") << "bitinfo plain.bitinfo\ndma-limit 2147483648\nkernel " << vecdot
		<< " vecdot\nmodel\n";
	const std::string board = "FPGA_SIMULATED_BOARD=" + scratch.dir() + "/board";

	Outcome outcome = run(FPGA_SAMPLE_PROGRAM, {}, {boardLibraries, board, override("version.instrument=lumo")}, scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	EXPECT_TRUE(contains(outcome.err, "Mirtu: Running with lumo but bitstream does not have instrumentation support"))
		<< outcome.err;

	// The same board now runs to the end without instrumentation, which shows that the failure
	// above came from asking for lumo and not from the handmade board.
	outcome = run(FPGA_SAMPLE_PROGRAM, {}, {boardLibraries, board, override("version.instrument=none")}, scratch, Patience);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "Result is OK!\n") << outcome.err;
	// The board's variable is not one of the runtime's: no warning.
	EXPECT_FALSE(contains(outcome.err, "KORDO environment variables")) << outcome.err;
}

TEST(FPGAInterfaceProgram, AllocatesAndFrees)
{
	Scratch scratch;
	const Outcome outcome = run(FPGA_INTERFACE_PROGRAM, {"malloc-free"}, {boardLibraries, override("version.debug=false")},
		scratch, Patience);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	// The program prints raw statuses: 0 for the malloc and the first free, 1 for the repeated
	// free. address-set=1 means that malloc replaced the initial value 1.
	EXPECT_EQ(outcome.out, "malloc=0 address-set=1 free=0 free-again=1\n") << outcome.err;
}

TEST(FPGAInterfaceProgram, ACopyOutsideThePoolIsFatalInTheOptimisedVariant)
{
	Scratch scratch;
	const Outcome outcome = run(FPGA_INTERFACE_PROGRAM, {"memcpy-outside"},
		{boardLibraries, override("version.debug=false")}, scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	EXPECT_TRUE(contains(outcome.err, "is outside the device memory pool")) << outcome.err;
	// The program prints "copied" if the call returns, so empty output shows that it did not.
	EXPECT_EQ(outcome.out, "");
}

TEST(FPGAInterfaceProgram, WithoutAnFPGADevice)
{
	Scratch scratch;
	// The variable keeps the program's load-time constructor from registering its FPGA task type,
	// so the runtime has no FPGA device although the board's libraries are present.
	Outcome outcome = run(FPGA_INTERFACE_PROGRAM, {"malloc-free"},
		{boardLibraries, "FPGA_PROGRAM_NO_TYPE=1", override("version.debug=false")}, scratch, Patience);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	// The address changes from its initial 1 even though malloc fails, and both frees answer with
	// an error status.
	EXPECT_EQ(outcome.out, "malloc=1 address-set=1 free=1 free-again=1\n") << outcome.err;

	// A copy has no such soft answer: without a device it ends the process.
	outcome = run(FPGA_INTERFACE_PROGRAM, {"memcpy-outside"},
		{boardLibraries, "FPGA_PROGRAM_NO_TYPE=1", override("version.debug=false")}, scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	EXPECT_TRUE(contains(outcome.err, "kordo_fpga_memcpy: the runtime has no FPGA device")) << outcome.err;
}

