// brelva as a program: the build over the simulated board, in a process of
// its own whose board a file describes, against output written by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "loader/ProgramRun.hpp"

using entry_test::Outcome;
using entry_test::Scratch;
using fpga_test::BlockBuilder;

namespace {

const std::string dataDir = FPGA_TEST_DATA_DIR;
const std::string openFailure = "Unable to open bitinfo file /dev/varda_fpga/bitinfo: ";

std::string bytesOf(const std::vector<uint8_t> &bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

void writeFile(const std::string &path, const std::string &content)
{
	std::ofstream(path, std::ios::binary) << content;
}

// Runs the simulated brelva with args on a board of the block (none when
// empty) and the extra items of a board file.
Outcome brelva(const std::vector<std::string> &args, const std::string &block, const std::string &items = "")
{
	Scratch scratch;
	std::string board;
	if (!block.empty()) {
		writeFile(scratch.dir() + "/block", block);
		board = "bitinfo block\n";
	}
	writeFile(scratch.dir() + "/board", board + items);
	return entry_test::run(FPGA_SIMULATED_BRELVA, args, {"FPGA_SIMULATED_BOARD=" + scratch.dir() + "/board"},
		scratch);
}

Outcome brelva(const std::vector<std::string> &args, const BlockBuilder &builder, const std::string &items = "")
{
	return brelva(args, bytesOf(builder.bytes()), items);
}

// The blocks kept in data/blocks, which also seed the fuzz target, and how
// the builder makes them.
const struct {
	const char *_name;
	std::function<BlockBuilder()> _make;
} fixtureBlocks[] = {
	{"full.bitinfo", fpga_test::fullBoard},
	{"bare.bitinfo", fpga_test::bareBoard},
	{"old.bitinfo", [] { return fpga_test::fullBoard().version(13); }},
	{"notes-beyond.bitinfo", [] { return fpga_test::fullBoard().descriptor(32, 41, 1014); }},
};

// The fixtures are the builder's blocks, byte for byte.  To write them
// again after a change to the builder, run the test with
// FPGA_WRITE_FIXTURE_BLOCKS=1.
TEST(BrelvaFixtureTest, BlocksAreTheBuildersOwn)
{
	const bool rewrite = getenv("FPGA_WRITE_FIXTURE_BLOCKS") != nullptr;
	for (const auto &fixture : fixtureBlocks) {
		const std::string path = dataDir + "/blocks/" + fixture._name;
		const std::string built = bytesOf(fixture._make().bytes());
		if (rewrite)
			writeFile(path, built);
		EXPECT_EQ(entry_test::slurp(path), built) << path << " differs from the builder's block";
	}
}

struct ReportCase {
	const char *_block;
	const char *_expected;
};

class BrelvaReportTest : public ::testing::TestWithParam<ReportCase> {
};

TEST_P(BrelvaReportTest, PrintsTheWholeReportByteForByte)
{
	const Outcome outcome = brelva({}, entry_test::slurp(dataDir + "/blocks/" + GetParam()._block));
	EXPECT_EQ(outcome.out, entry_test::slurp(dataDir + "/" + GetParam()._expected));
	EXPECT_EQ(outcome.err, "");
	EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrelvaReportTest, ::testing::Values(
	ReportCase{"full.bitinfo", "full.out"},
	ReportCase{"bare.bitinfo", "bare.out"}),
	[](const ::testing::TestParamInfo<ReportCase> &info) {
		return std::string(info.param._block).substr(0, strlen(info.param._block) - strlen(".bitinfo"));
	});

TEST(BrelvaTest, AnOldBlockGivesOnlyTheVersionMessage)
{
	const std::string old = entry_test::slurp(dataDir + "/blocks/old.bitinfo");
	for (const std::vector<std::string> &args : {std::vector<std::string>{}, std::vector<std::string>{"-u"}}) {
		SCOPED_TRACE(args.empty() ? "full mode" : "user-id mode");
		const Outcome outcome = brelva(args, old);
		EXPECT_EQ(outcome.err, "Found bitinfo version 13, which is older than minimum supported version 14\n");
		EXPECT_EQ(outcome.out, "");
		EXPECT_EQ(outcome.status, 1);
	}
}

TEST(BrelvaTest, UserIdModePrintsTenCharacters)
{
	const struct {
		uint32_t _id;
		const char *_line;
	} cases[] = {
		{0xAB, "0x000000AB\n"},
		{0, "0x00000000\n"},
		{0xFFFFFFFF, "0xFFFFFFFF\n"},
		{0x0ABCDEF0, "0x0ABCDEF0\n"},
	};
	for (const auto &c : cases) {
		const Outcome outcome = brelva({"-u"}, fpga_test::fullBoard().userId(c._id));
		EXPECT_EQ(outcome.out, c._line);
		EXPECT_EQ(outcome.err, "");
		EXPECT_EQ(outcome.status, 0);
	}
}

TEST(BrelvaTest, AnUnknownOptionIsTheParsersDiagnosticAndStatusOne)
{
	const Outcome outcome = brelva({"-x"}, fpga_test::fullBoard());
	EXPECT_EQ(outcome.out, "");
	EXPECT_EQ(outcome.err, std::string(FPGA_SIMULATED_BRELVA) + ": invalid option -- 'x'\n");
	EXPECT_EQ(outcome.status, 1);
}

// A table or text that reaches a byte beyond the block: the other sections
// print as ever, the section names the descriptor, and the status is 1.
struct BeyondCase {
	const char *_label;
	unsigned _word;
	uint32_t _size, _offset;
	//! The part of full.out that the line replaces.
	const char *_replaced;
	const char *_line;
};

class BrelvaBeyondTest : public ::testing::TestWithParam<BeyondCase> {
};

TEST_P(BrelvaBeyondTest, NamesTheDescriptorWhereItsSectionGoes)
{
	const BeyondCase &c = GetParam();
	std::string expected = entry_test::slurp(dataDir + "/full.out");
	const size_t at = expected.find(c._replaced);
	ASSERT_NE(at, std::string::npos);
	expected.replace(at, strlen(c._replaced), c._line);

	const Outcome outcome = brelva({}, fpga_test::fullBoard().descriptor(c._word, c._size, c._offset));
	EXPECT_EQ(outcome.out, expected);
	EXPECT_EQ(outcome.err, "");
	EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, BrelvaBeyondTest, ::testing::Values(
	BeyondCase{"Types", 29, 133, 991,
		"type\t\tcount\tfreq(KHz)\tdescription\n"
		"6882575825\t2\t300000\t\tvecdotExample\n"
		"12617370366\t1\t16777215\t\ta description of 31 characters.\n"
		"1099511627775\t3\t1\t\tthirty-two characters, no zero!\n",
		"Invalid accelerator type table descriptor (word 29): 133 bytes at byte 3964 reach beyond the 4096-byte "
		"block\n"},
	BeyondCase{"KvgCall", 30, 41, 1014, "kvg --name=full --board=zcu102 --hwruntime=pom --jobs=8\n",
		"Invalid kvg command line descriptor (word 30): 41 bytes at byte 4056 reach beyond the 4096-byte block\n"},
	BeyondCase{"HwrVlnv", 31, 1, 1024, "varda.example:hwr:pom:3.8\n",
		"Invalid hardware runtime VLNV descriptor (word 31): 1 bytes at byte 4096 reach beyond the 4096-byte "
		"block\n"},
	BeyondCase{"Notes", 32, 0xFFFF, 0xFFFF, "Built for the reader's tests.\n",
		"Invalid bitinfo note descriptor (word 32): 65535 bytes at byte 262140 reach beyond the 4096-byte "
		"block\n"}),
	[](const ::testing::TestParamInfo<BeyondCase> &info) { return std::string(info.param._label); });

TEST(BrelvaTest, EveryBadDescriptorIsNamed)
{
	const Outcome outcome = brelva({}, fpga_test::fullBoard()
		.descriptor(29, 45, 1013).descriptor(30, 41, 1014).descriptor(31, 41, 1014).descriptor(32, 41, 1014));
	EXPECT_EQ(outcome.status, 1);
	for (const char *name : {"accelerator type table", "kvg command line", "hardware runtime VLNV", "bitinfo note"})
		EXPECT_NE(outcome.out.find(std::string("Invalid ") + name + " descriptor"), std::string::npos) << name;
	EXPECT_NE(outcome.out.find("Thermal monitor (sysmon) - address 0xA0080000\n"), std::string::npos);
}

// Start-up, which comes before the options: every failure is its perror
// line and status 1, with nothing on standard output.
struct StartupCase {
	const char *_label;
	//! The block's bytes: the full board's first _blockSize (all of them
	//! when -1); 0 is no device, unless the items attach one.
	int _blockSize;
	const char *_items;
	std::vector<std::string> _args;
	std::string _stderr;
};

class BrelvaStartupTest : public ::testing::TestWithParam<StartupCase> {
};

TEST_P(BrelvaStartupTest, FailsWithItsPerrorLine)
{
	const StartupCase &c = GetParam();
	std::string block = bytesOf(fpga_test::fullBoard().bytes());
	if (c._blockSize >= 0)
		block.resize(static_cast<size_t>(c._blockSize));
	const Outcome outcome = brelva(c._args, block, c._items);
	EXPECT_EQ(outcome.err, c._stderr);
	EXPECT_EQ(outcome.out, "");
	EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, BrelvaStartupTest, ::testing::Values(
	StartupCase{"NoBoard", 0, "", {}, openFailure + strerror(ENOENT) + "\n"},
	// Kept as the reader is specified: the device comes before the options.
	StartupCase{"NoBoardBeforeABadOption", 0, "", {"-x"}, openFailure + strerror(ENOENT) + "\n"},
	StartupCase{"NoBoardInUserIdMode", 0, "", {"-u"}, openFailure + strerror(ENOENT) + "\n"},
	StartupCase{"NoMemory", -1, "fault allocate - 1 ENOMEM\n", {},
		std::string("Unable to allocate memory for the bitinfo: ") + strerror(ENOMEM) + "\n"},
	StartupCase{"OpenRefused", -1, "fault open /dev/varda_fpga/bitinfo 1 EACCES\n", {},
		openFailure + strerror(EACCES) + "\n"},
	StartupCase{"ReadFails", -1, "fault read /dev/varda_fpga/bitinfo 1 EIO\n", {"-u"},
		std::string("Unable to read bitinfo: ") + strerror(EIO) + "\n"},
	StartupCase{"ReadFaultsTheBuffer", -1, "fault read /dev/varda_fpga/bitinfo 1 EFAULT\n", {},
		std::string("Unable to read bitinfo: ") + strerror(EFAULT) + "\n"},
	StartupCase{"ShortRead", 4095, "", {}, std::string("Unable to read bitinfo: ") + strerror(EIO) + "\n"},
	StartupCase{"EmptyDevice", 0, "bitinfo /dev/null\n", {},
		std::string("Unable to read bitinfo: ") + strerror(EIO) + "\n"}),
	[](const ::testing::TestParamInfo<StartupCase> &info) { return std::string(info.param._label); });

// Closing the file after a whole read is not a failure of the reader.
TEST(BrelvaTest, AFailedCloseAfterAWholeReadStillReports)
{
	const Outcome outcome = brelva({}, entry_test::slurp(dataDir + "/blocks/full.bitinfo"),
		"fault close /dev/varda_fpga/bitinfo 1 EIO\n");
	EXPECT_EQ(outcome.out, entry_test::slurp(dataDir + "/full.out"));
	EXPECT_EQ(outcome.status, 0);
}

} // namespace
