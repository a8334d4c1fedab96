// A program of the distributed interface on the simulated board (one FPGA
// with an addOne accelerator), in a process of its own, through the build
// tree's loader and variants.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "loader/ProgramRun.hpp"
#include "tasks/TaskInfoManager.hpp"

using namespace entry_test;

namespace {
	const unsigned Patience = 600;

	bool contains(const std::string &text, const std::string &part)
	{
		return text.find(part) != std::string::npos;
	}

	//! The environment of a run on a board with one addOne accelerator,
	//! with the runtime's options.
	std::vector<std::string> onBoard(Scratch &scratch, const std::string &options)
	{
		const uint64_t addOne = ((uint64_t) 1 << 32) | simple_hash_str("addOne");
		const std::vector<uint8_t> block = fpga_test::BlockBuilder()
			.types({{1, addOne, 300000, "addOne"}})
			.feature(BIT_FEATURE_INST)
			.feature(BIT_FEATURE_HWCOUNTER)
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000)
			.bytes();
		std::ofstream(scratch.dir() + "/add-one.bitinfo", std::ios::binary).write((const char *) block.data(), block.size());
		std::ofstream(scratch.dir() + "/board") << "bitinfo add-one.bitinfo\ndma-limit 268435456\nkernel " << addOne
			<< " add-one\nmodel\n";
		std::string override = "KORDO_CONFIG_OVERRIDE=devices.fpga.requested_fpga_memory=64M";
		if (!options.empty())
			override += "," + options;
		return {std::string("LD_LIBRARY_PATH=") + FPGA_SIMULATED_LIBRARY_DIR, "FPGA_SIMULATED_BOARD=" + scratch.dir() + "/board",
			override};
	}
} // namespace

class BroadcastOnBoard : public ::testing::TestWithParam<const char *> {
};

// Map, scatter, one broadcast task of addOne, gather: every word of the
// cluster (one device here) one more, exactly once.
TEST_P(BroadcastOnBoard, IncrementsEveryWordOnce)
{
	Scratch scratch;
	const Outcome outcome = run(BROADCAST_PROGRAM, {"increment"}, onBoard(scratch, GetParam()), scratch, Patience);
	EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
	EXPECT_EQ(outcome.out, "devices=1\nincremented once: OK\n") << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Variants, BroadcastOnBoard,
	::testing::Values("version.debug=false", "version.debug=true", "devices.fpga.mem_sync_type=async"));

// An assertion alone let the optimised variant read past the table's end.
TEST(BroadcastOnBoardFailures, AnUnmappedSymbolIsFatalInTheOptimisedVariant)
{
	Scratch scratch;
	const Outcome outcome = run(BROADCAST_PROGRAM, {"unmapped"}, onBoard(scratch, "version.debug=false"), scratch, Patience);
	EXPECT_NE(outcome.status, 0);
	ASSERT_FALSE(outcome.out.empty()) << outcome.err;
	const std::string address = outcome.out.substr(0, outcome.out.find('\n'));
	EXPECT_TRUE(contains(outcome.err, "Broadcast task broadcast-add-one: symbol 0 at " + address + " is not a mapped address"))
		<< outcome.err;
}
