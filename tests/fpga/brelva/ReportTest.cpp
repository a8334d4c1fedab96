// brelva's full report on small blocks: the lines whose choice depends on
// one field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "GuardedBlock.hpp"
#include "brelva.h"

using fpga_test::BlockBuilder;
using fpga_test::GuardedBlock;

namespace {

// What one brelvaReport call gave: its return value and every byte it wrote.
struct Report {
	int _status;
	std::string _text;
};

// Runs the report on the builder's block with a memory stream in place of a file, so that a test
// can search the output as one string.
Report report(const BlockBuilder &builder)
{
	GuardedBlock block(builder.build());
	char *text = nullptr;
	size_t length = 0;
	FILE *out = open_memstream(&text, &length);
	Report result;
	result._status = brelvaReport(block.get(), out);
	// The stream sets text and length when it is flushed or closed, so the close must come before
	// they are read. The buffer is then the caller's to free.
	fclose(out);
	result._text.assign(text, length);
	free(text);
	return result;
}

struct LineCase {
	// Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
	const char *_label;
	BlockBuilder _block;
	//! Lines the report holds, each whole; and texts it must not hold.
	std::vector<std::string> _present;
	std::vector<std::string> _absent;
};

class BrelvaLinesTest : public ::testing::TestWithParam<LineCase> {
};

TEST_P(BrelvaLinesTest, HoldsItsLines)
{
	const LineCase &c = GetParam();
	const Report result = report(c._block);
	EXPECT_EQ(result._status, 0);
	// The newline in front lets the first line match like the others. A line is searched with a
	// newline on both sides, so "KVG version: 1.1.1" does not match a line that goes on, and ""
	// asks for an empty line.
	const std::string text = "\n" + result._text;
	for (const std::string &line : c._present)
		EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << "no line \"" << line << "\" in\n" << result._text;
	// Searched without newlines, so a forbidden text is found in the middle of a line too.
	for (const std::string &absent : c._absent)
		EXPECT_EQ(text.find(absent), std::string::npos) << "\"" << absent << "\" in\n" << result._text;
}

// 0x1FFF sets bits 0 to 12; without bit 2, which is 4, it is 0x1FFB.
const uint32_t allButBitTwo = 0x1FFF & ~(1u << BIT_FEATURE_INTERCONNECT_OPT);

// Each case changes a few fields of a default block. In single precision 1000004985 becomes
// 1000004992, and a millionth of that becomes about 1000.005005, which prints as 1000.01. The
// zero-byte text gives its length, 10, because a std::string made from the bare literal would stop
// after "kvg".
INSTANTIATE_TEST_SUITE_P(Fields, BrelvaLinesTest, ::testing::Values(
	LineCase{"AreaMarkedWhenBitTwoIsClear", BlockBuilder().features(allButBitTwo),
		{"\t[x] Area", "\t[ ] Performance", "[x] IMP"}, {}},
	LineCase{"PerformanceMarkedWhenBitTwoIsSet", BlockBuilder().feature(BIT_FEATURE_INTERCONNECT_OPT),
		{"\t[ ] Area", "\t[x] Performance", "[ ] Instrumentation"}, {}},
	LineCase{"SpawnQueuesOfLengthZero", BlockBuilder().spawnIn(0xA0020000, 0).spawnOut(0xA0030000, 0),
		{"SpawnIn - not enabled", "SpawnOut - not enabled"}, {}},
	LineCase{"SpawnQueuesAtAddressZero", BlockBuilder().spawnIn(0, 8).spawnOut(0, 16),
		{"SpawnIn - address 0x0 length 8", "SpawnOut - address 0x0 length 16"}, {}},
	LineCase{"ControllersAtAddressZero",
		BlockBuilder().features(0x1FFF).hwcounter(0).drvmAxilite(0).cms(0).sysmon(0),
		{"Hardware counter - not enabled", "DRVM AXI-Lite - not enabled", "Power monitor (CMS) - not enabled",
			"Thermal monitor (sysmon) - not enabled"}, {}},
	LineCase{"ControllersWithAHighWordOnly",
		BlockBuilder().hwcounter(0x100000000).drvmAxilite(0x200000000).cms(0x300000000).sysmon(0x400000000),
		{"Hardware counter - address 0x100000000", "DRVM AXI-Lite - address 0x200000000",
			"Power monitor (CMS) - address 0x300000000", "Thermal monitor (sysmon) - address 0x400000000"}, {}},
	LineCase{"NoNoteSectionForSizeZero", BlockBuilder().descriptor(32, 0, 500), {}, {"bitinfo note:"}},
	LineCase{"ANoteOfOneCharacter", BlockBuilder().notes("!"), {"", "bitinfo note:", "!"}, {}},
	LineCase{"MemoryAndInterleaving", BlockBuilder().memorySize(0xFFFFFFFF).interleavingStride(1),
		{"Dedicated FPGA memory: 4294967295 GB", "Memory interleaving: 1"}, {}},
	// The frequency goes through single precision: in double this would be
	// 1000.00.
	LineCase{"FrequencyInSinglePrecision", BlockBuilder().boardBaseFreq(1000004985),
		{"Board base frequency: 1000.01 MHz"}, {}},
	LineCase{"KvgVersionFields", BlockBuilder().kvgVersion(1023, 2047, 2047), {"KVG version: 1023.2047.2047"}, {}},
	LineCase{"KvgVersionLowestBits", BlockBuilder().kvgVersion(1, 1, 1), {"KVG version: 1.1.1"}, {}},
	LineCase{"TypeRows", BlockBuilder().types({{7, 0xFFFFFFFFFF, 0xFFFFFF, ""}, {0, 0, 0, "z"}}),
		{"type\t\tcount\tfreq(KHz)\tdescription", "1099511627775\t7\t16777215\t\t", "0\t0\t0\t\tz",
			"Number of accelerators: 7"}, {}},
	LineCase{"TextsWithAZeroByteEndThere", BlockBuilder().kvgCall(std::string("kvg\0hidden", 10)),
		{"kvg command line:", "kvg"}, {"hidden"}}),
	[](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param._label); });

TEST(BrelvaFeaturesTest, BitThreeIsNotReported)
{
	// This proves something only while a default block leaves the bit clear.
	EXPECT_EQ(report(BlockBuilder().feature(BIT_FEATURE_INTERCONNECT_SIMPL))._text, report(BlockBuilder())._text);
}

TEST(BrelvaUserIdTest, IsTenCharactersAndANewline)
{
	// 0xAB needs both the padding to eight digits and the upper-case letters.
	GuardedBlock block(BlockBuilder().userId(0xAB).build());
	char *text = nullptr;
	size_t length = 0;
	FILE *out = open_memstream(&text, &length);
	brelvaReportUserId(block.get(), out);
	fclose(out);
	EXPECT_EQ(std::string(text, length), "0x000000AB\n");
	free(text);
}

} // namespace
