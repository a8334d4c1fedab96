// The decoder of the bitstream-information block: header words, features,
// the type table, the texts and their bounds, and the compatibility test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "GuardedBlock.hpp"
#include "StderrWrites.hpp"
#include "bitinfo.h"

using fpga_test::AccType;
using fpga_test::BlockBuilder;
using fpga_test::GuardedBlock;
using fpga_test::StderrWrites;

namespace {

// A value for every header word, distinct, with the top bit set so that a
// 64-bit address loses its high word to a 32-bit shift.
uint32_t headerValue(unsigned word)
{
	// Word 7 gives 0x8007FFF8 and word 8 gives 0x8008FFF7: the index sits in the upper half and
	// counts down in the lower, so a getter that reads a neighbouring word gets another value.
	return 0x80000000u | (word << 16) | (0xFFFFu - word);
}

struct HeaderCase {
	// Ends the test's name through the lambda of the instantiation, so it must be unique among the
	// cases and made of letters, digits or underscores.
	const char *_label;
	unsigned _low;
	//! The high word of a 64-bit value; -1 for a 32-bit one.
	int _high;
	std::function<uint64_t(const uint32_t *)> _get;
};

class BitinfoHeaderTest : public ::testing::TestWithParam<HeaderCase> {
};

TEST_P(BitinfoHeaderTest, ReadsItsWordsLowWordFirst)
{
	const HeaderCase &c = GetParam();
	BlockBuilder builder;
	// Fills words 0 to 34, not just the words of the case, so that a read of a wrong word yields a
	// wrong value instead of a zero.
	for (unsigned word = 0; word <= 34; ++word)
		builder.word(word, headerValue(word));
	const BlockBuilder::Block block = builder.build();

	uint64_t expected = headerValue(c._low);
	// For CmdInAddr, words 7 and 8 make 0x8008FFF78007FFF8. The cast comes before the shift
	// because shifting a 32-bit value by 32 is undefined.
	if (c._high >= 0)
		expected |= static_cast<uint64_t>(headerValue(static_cast<unsigned>(c._high))) << 32;
	EXPECT_EQ(c._get(block.data()), expected);
}

INSTANTIATE_TEST_SUITE_P(Words, BitinfoHeaderTest, ::testing::Values(
	HeaderCase{"Version", 0, -1, bitinfo_get_version},
	HeaderCase{"AccCount", 1, -1, bitinfo_get_acc_count},
	HeaderCase{"KvgVersion", 3, -1, bitinfo_get_KVG_version},
	HeaderCase{"WrapperVersion", 4, -1, bitinfo_get_wrapper_version},
	HeaderCase{"BoardBaseFreq", 5, -1, bitinfo_get_board_base_freq},
	HeaderCase{"InterleavingStride", 6, -1, bitinfo_get_interleaving_stride},
	HeaderCase{"CmdInAddr", 7, 8, bitinfo_get_cmd_in_addr},
	HeaderCase{"CmdInLen", 9, -1, bitinfo_get_cmd_in_len},
	HeaderCase{"CmdOutAddr", 10, 11, bitinfo_get_cmd_out_addr},
	HeaderCase{"CmdOutLen", 12, -1, bitinfo_get_cmd_out_len},
	HeaderCase{"SpawnInAddr", 13, 14, bitinfo_get_spawn_in_addr},
	HeaderCase{"SpawnInLen", 15, -1, bitinfo_get_spawn_in_len},
	HeaderCase{"SpawnOutAddr", 16, 17, bitinfo_get_spawn_out_addr},
	HeaderCase{"SpawnOutLen", 18, -1, bitinfo_get_spawn_out_len},
	HeaderCase{"ManagedRstnAddr", 19, 20, bitinfo_get_managed_rstn_addr},
	HeaderCase{"HwcounterAddr", 21, 22, bitinfo_get_hwcounter_addr},
	HeaderCase{"DrvmAxiliteAddr", 23, 24, bitinfo_get_drvm_axilite_addr},
	HeaderCase{"CmsAddr", 25, 26, bitinfo_get_cms_addr},
	HeaderCase{"SysmonAddr", 27, 28, bitinfo_get_sysmon_addr},
	HeaderCase{"BitstreamUserId", 33, -1, bitinfo_get_bitstream_userid},
	HeaderCase{"MemorySize", 34, -1, bitinfo_get_memory_size}),
	[](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param._label); });

// Sets each of the thirteen bits alone and asks for all thirteen, so an enumerator that shares or
// swaps a bit fails.
TEST(BitinfoFeatureTest, EachEnumeratorIsItsBitAlone)
{
	const struct {
		bit_feature_t _feature;
		unsigned _bit;
	} features[] = {
		{BIT_FEATURE_INST, 0}, {BIT_FEATURE_HWCOUNTER, 1}, {BIT_FEATURE_INTERCONNECT_OPT, 2},
		{BIT_FEATURE_INTERCONNECT_SIMPL, 3}, {BIT_FEATURE_DRVM_AXILITE, 4}, {BIT_FEATURE_DRVM_TASK_CREATE, 5},
		{BIT_FEATURE_DRVM_DEPS, 6}, {BIT_FEATURE_DRVM_LOCK, 7}, {BIT_FEATURE_SPAWN_Q, 8},
		{BIT_FEATURE_CMS_EN, 9}, {BIT_FEATURE_SYSMON_EN, 10}, {BIT_FEATURE_FARLI, 11}, {BIT_FEATURE_IMP, 12},
	};
	for (const auto &set : features) {
		const BlockBuilder::Block block = BlockBuilder().features(1u << set._bit).build();
		for (const auto &asked : features)
			EXPECT_EQ(bitinfo_get_feature(block.data(), asked._feature), asked._bit == set._bit ? 1 : 0)
				<< "word 2 = 1 << " << set._bit << ", asking for bit " << asked._bit;
	}
	// Here all 32 bits are set, so position 31 reads 1, while 32 lies one past the word and must
	// read 0 rather than wrap around to bit 0.
	const BlockBuilder::Block all = BlockBuilder().features(0xFFFFFFFF).build();
	EXPECT_EQ(bitinfo_get_feature(all.data(), BIT_FEATURE_IMP), 1);
	EXPECT_EQ(bitinfo_get_feature(all.data(), static_cast<bit_feature_t>(31)), 1);
	EXPECT_EQ(bitinfo_get_feature(all.data(), static_cast<bit_feature_t>(32)), 0);
}

struct TypesCase {
	const char *_label;
	std::vector<AccType> _types;
	//! The table's size in bytes when it differs from 44 per type.
	int _size;
	// Its length is the expected type count as well.
	std::vector<bit_acc_type_t> _expected;
};

class BitinfoTypesTest : public ::testing::TestWithParam<TypesCase> {
};

TEST_P(BitinfoTypesTest, DecodeBitForBit)
{
	const TypesCase &c = GetParam();
	BlockBuilder builder;
	builder.types(c._types, 40);
	// Zero is a size to be tested, so only a negative one keeps the builder's descriptor. The
	// count is the size divided by 44, rounded down: 43 gives 0 types, 50 gives 1 and 88 gives 2.
	if (c._size >= 0)
		builder.descriptor(29, static_cast<uint32_t>(c._size), 40);
	GuardedBlock block(builder.build());

	// Stops the test on a wrong count, because the vector below is sized from the expected number
	// and decoding more types would write past it.
	ASSERT_EQ(bitinfo_get_acc_type_count(block.get()), c._expected.size());
	// One entry more than the table, which decoding must leave alone.
	std::vector<bit_acc_type_t> decoded(c._expected.size() + 1);
	// The pattern is not zero, so a field that decoding skips shows up even where zero is
	// expected, as in AllOnesBesideZeros.
	memset(decoded.data(), 0x5A, decoded.size() * sizeof(bit_acc_type_t));
	ASSERT_EQ(bitinfo_init_acc_types(block.get(), decoded.data()), 0);
	for (size_t k = 0; k < c._expected.size(); ++k) {
		SCOPED_TRACE("type " + std::to_string(k));
		EXPECT_EQ(decoded[k].count, c._expected[k].count);
		EXPECT_EQ(decoded[k].type, c._expected[k].type);
		EXPECT_EQ(decoded[k].freq, c._expected[k].freq);
		// Compares up to the terminator. A description has 32 bytes in the block, and text that
		// fills them all decodes to its first 31 characters and a zero byte.
		EXPECT_STREQ(decoded[k].description, c._expected[k].description);
	}
	EXPECT_EQ(decoded.back().count, 0x5A5A5A5Au);
}

// In BitsThatCrossWords the first entry packs as 0xE1B2FFFF, 0xF1A5C3F0 and 0x0000C3A5: the count
// 0xFFFF below the type's low 16 bits 0xE1B2, then the type's upper 24 bits 0xA5C3F0 below the
// frequency's low byte 0xF1, then the rest of the frequency.
INSTANTIATE_TEST_SUITE_P(Tables, BitinfoTypesTest, ::testing::Values(
	TypesCase{"EightyEightBytesAreTwoTypes", {{1, 0x100000001, 100000, "one"}, {2, 0x200000002, 200000, "two"}}, -1,
		{{1, 0x100000001, 100000, "one"}, {2, 0x200000002, 200000, "two"}}},
	TypesCase{"SizeZeroIsNoTypes", {{1, 0x100000001, 100000, "one"}}, 0, {}},
	TypesCase{"PartialEntryIsNoType", {{1, 0x100000001, 100000, "one"}}, 43, {}},
	TypesCase{"TrailingBytesAreIgnored", {{1, 0x100000001, 100000, "one"}}, 50, {{1, 0x100000001, 100000, "one"}}},
	// Type bits 0-15 in word 0, 16-39 in word 1; frequency bits 0-7 in word
	// 1, 8-23 in word 2: patterns that tell every bit from its neighbours.
	TypesCase{"BitsThatCrossWords", {{0xFFFF, 0xA5C3F0E1B2, 0xC3A5F1, "x"}, {0x8001, 0x5A3C0F1E4D, 0x3C5A0E, "y"}}, -1,
		{{0xFFFF, 0xA5C3F0E1B2, 0xC3A5F1, "x"}, {0x8001, 0x5A3C0F1E4D, 0x3C5A0E, "y"}}},
	TypesCase{"AllOnesBesideZeros", {{0, 0xFFFFFFFFFF, 0, ""}, {0xFFFF, 0, 0xFFFFFF, ""}}, -1,
		{{0, 0xFFFFFFFFFF, 0, ""}, {0xFFFF, 0, 0xFFFFFF, ""}}},
	TypesCase{"DescriptionOf31IsKept", {{1, 1, 1, "abcdefghijklmnopqrstuvwxyz01234"}}, -1,
		{{1, 1, 1, "abcdefghijklmnopqrstuvwxyz01234"}}},
	TypesCase{"DescriptionOf32IsCutTo31", {{1, 1, 1, "abcdefghijklmnopqrstuvwxyz012345"}}, -1,
		{{1, 1, 1, "abcdefghijklmnopqrstuvwxyz01234"}}}),
	[](const ::testing::TestParamInfo<TypesCase> &info) { return std::string(info.param._label); });

// Where the descriptor of word `word` lies, and whether it is valid.
struct BoundsCase {
	const char *_label;
	// Runs from 29, the type table, to 32, the notes. The test subtracts 29 or 30 from it to index
	// its arrays, so no other value may be used.
	unsigned _word;
	//! Size in bytes, word offset.
	uint32_t _size, _offset;
	// True when four times the offset plus the size is at most 4096, or when a text has length
	// zero, wherever it points.
	bool _valid;
};

class BitinfoBoundsTest : public ::testing::TestWithParam<BoundsCase> {
};

// Found when reading the block's definition: the readers would copy any
// table or text where its descriptor points, past the end of their 4096-byte
// buffer.  The block here ends where readable memory does, so such a copy
// faults.
TEST_P(BitinfoBoundsTest, NothingBeyondTheBlockIsCopied)
{
	const BoundsCase &c = GetParam();
	// Filler bytes wherever the descriptor may point inside the block.
	BlockBuilder builder;
	for (unsigned word = 35; word < BITINFO_WORDS; ++word)
		builder.word(word, 0x74786554); // "Text"
	builder.descriptor(c._word, c._size, c._offset);
	GuardedBlock block(builder.build());
	const uint32_t *bitinfo = block.get();

	const unsigned flags[] = {BIT_CHECK_ACC_TYPES_BEYOND, BIT_CHECK_KVG_CALL_BEYOND, BIT_CHECK_HWR_VLNV_BEYOND,
		BIT_CHECK_NOTES_BEYOND};
	const unsigned flag = flags[c._word - 29];
	// Looks at the descriptor's own bit alone: the filler decodes as types with a count of 0x6554
	// each, which can raise BIT_CHECK_ACC_COUNT_EXCEEDED as well.
	EXPECT_EQ(bitinfo_check(bitinfo) & flag, c._valid ? 0u : flag);

	if (c._word == 29) {
		std::vector<bit_acc_type_t> types(bitinfo_get_acc_type_count(bitinfo) + 1);
		types[0].count = 77;
		EXPECT_EQ(bitinfo_init_acc_types(bitinfo, types.data()), c._valid ? 0 : -1);
		if (!c._valid) {
			EXPECT_EQ(types[0].count, 77u) << "an invalid table wrote a type";
		}
		return;
	}

	const std::function<uint32_t(const uint32_t *)> sizes[] = {bitinfo_get_kvg_call_size, bitinfo_get_hwr_vlnv_size,
		bitinfo_get_notes_size};
	const std::function<int(const uint32_t *, char *)> getters[] = {bitinfo_get_kvg_call, bitinfo_get_hwr_vlnv,
		bitinfo_get_notes};
	ASSERT_EQ(sizes[c._word - 30](bitinfo), c._size);
	// The extra character is for the terminator, and '#' makes sure that the getter itself writes
	// it.
	std::string text(c._size + 1, '#');
	EXPECT_EQ(getters[c._word - 30](bitinfo, &text[0]), c._valid ? 0 : -1);
	if (c._valid) {
		EXPECT_EQ(memcmp(text.data(), bitinfo + c._offset, c._size), 0);
		EXPECT_EQ(text[c._size], '\0');
	} else {
		// A refused text still becomes an empty string, so a caller that ignores the -1 does not
		// read stale characters.
		EXPECT_EQ(text[0], '\0') << "an invalid text was not left empty";
	}
}

// The cases sit on either side of the limit: 1002 * 4 + 88 = 4096 ends with the block, and 89
// bytes from there do not. In the same way 1014 * 4 + 40 and 1023 * 4 + 4 both come to 4096.
INSTANTIATE_TEST_SUITE_P(Descriptors, BitinfoBoundsTest, ::testing::Values(
	BoundsCase{"TypesEndAtTheBlockEnd", 29, 88, 1002, true},
	BoundsCase{"TypesEndAByteBeyond", 29, 89, 1002, false},
	BoundsCase{"TypesFarBeyond", 29, 44, 0xFFFF, false},
	BoundsCase{"KvgCallEndsAtTheBlockEnd", 30, 40, 1014, true},
	BoundsCase{"KvgCallEndsAByteBeyond", 30, 41, 1014, false},
	BoundsCase{"KvgCallWholeBlock", 30, 4096, 0, true},
	BoundsCase{"KvgCallLongest", 30, 0xFFFF, 0, false},
	BoundsCase{"HwrVlnvInTheLastWord", 31, 3, 1023, true},
	BoundsCase{"HwrVlnvEndsAtTheBlockEnd", 31, 4, 1023, true},
	BoundsCase{"HwrVlnvEndsAByteBeyond", 31, 5, 1023, false},
	BoundsCase{"HwrVlnvStartsBeyond", 31, 1, 1024, false},
	BoundsCase{"NotesEndAtTheBlockEnd", 32, 4, 1023, true},
	BoundsCase{"NotesEndAByteBeyond", 32, 4097, 0, false},
	BoundsCase{"NotesOfLengthZeroAnywhere", 32, 0, 0xFFFF, true},
	BoundsCase{"KvgCallOfLengthZeroAtTheEnd", 30, 0, 1024, true}),
	[](const ::testing::TestParamInfo<BoundsCase> &info) { return std::string(info.param._label); });

TEST(BitinfoTextTest, TextsAreCopiedWholeAndTerminated)
{
	GuardedBlock block(BlockBuilder()
		.kvgCall("kvg --x")
		.hwrVlnv("v:l:n:1", 1021)
		.notes("")
		.build());
	char text[BITINFO_SIZE + 1];
	memset(text, '#', sizeof(text));
	ASSERT_EQ(bitinfo_get_kvg_call(block.get(), text), 0);
	EXPECT_STREQ(text, "kvg --x");
	ASSERT_EQ(bitinfo_get_hwr_vlnv(block.get(), text), 0);
	EXPECT_STREQ(text, "v:l:n:1");
	EXPECT_EQ(bitinfo_get_notes_size(block.get()), 0u);
	// The buffer still holds the previous text, so a getter that wrote nothing for a length of
	// zero would leave "v:l:n:1" there.
	ASSERT_EQ(bitinfo_get_notes(block.get(), text), 0);
	EXPECT_STREQ(text, "");
	EXPECT_EQ(bitinfo_check(block.get()), 0u);
}

struct CountCase {
	const char *_label;
	uint32_t _accCount;
	std::vector<uint32_t> _counts;
	bool _exceeded;
};

class BitinfoCountTest : public ::testing::TestWithParam<CountCase> {
};

// A sum of counts below word 1 is accepted; only a sum above it sets the flag.
TEST_P(BitinfoCountTest, TellsTypeCountsAboveWordOne)
{
	const CountCase &c = GetParam();
	std::vector<AccType> types;
	for (uint32_t count : c._counts)
		types.push_back({count, 0x100000000ULL + types.size(), 100000, "t"});
	const BlockBuilder::Block block = BlockBuilder().types(types).accCount(c._accCount).build();
	EXPECT_EQ(bitinfo_check(block.data()), c._exceeded ? static_cast<unsigned>(BIT_CHECK_ACC_COUNT_EXCEEDED) : 0u);
}

// 0xFFFF + 0xFFFF = 0x1FFFE. A 16-bit sum would wrap to 0xFFFE, stay below 0x1FFFD and miss the
// last case.
INSTANTIATE_TEST_SUITE_P(Counts, BitinfoCountTest, ::testing::Values(
	CountCase{"Equal", 5, {2, 3}, false},
	CountCase{"Fewer", 6, {2, 3}, false},
	CountCase{"OneMore", 4, {2, 3}, true},
	CountCase{"NoTypesNoAccelerators", 0, {}, false},
	// 16-bit counts summed beyond 16 bits.
	CountCase{"LargeCounts", 0x1FFFE, {0xFFFF, 0xFFFF}, false},
	CountCase{"LargeCountsOneMore", 0x1FFFD, {0xFFFF, 0xFFFF}, true}),
	[](const ::testing::TestParamInfo<CountCase> &info) { return std::string(info.param._label); });

// 1003 * 4 + 88 = 4100 is four bytes past the block. With word 1 at zero, summing any count but
// zero would add BIT_CHECK_ACC_COUNT_EXCEEDED, and the expected value has the table's bit alone.
TEST(BitinfoCountTest, AnInvalidTableIsNotSummed)
{
	GuardedBlock block(BlockBuilder().accCount(0).descriptor(29, 88, 1003).build());
	EXPECT_EQ(bitinfo_check(block.get()), static_cast<unsigned>(BIT_CHECK_ACC_TYPES_BEYOND));
}

// The compatibility test and MIRTU_COMPATIBILITY_CHECK.
const std::string invalidValue =
	"[Mirtu ERROR]: Invalid value in MIRTU_COMPATIBILITY_CHECK, must be 0 or 1. Ignoring it\n";
// One string per write, so the last sentence stands in two: joining these writes in the library
// would fail the test although the text is the same.
const std::vector<std::string> versionMessage = {
	"ERROR: Loaded FPGA bitstream may not be compatible with this version of libmirtu.\n",
	"       The compatible bitinfo version is: 14\n",
	"       Loaded FPGA bitstream bitinfo version is: 13\n",
	"       Alternatively, you may disable the compatibility check setting",
	" MIRTU_COMPATIBILITY_CHECK environment variable to 0.\n",
};
// Unlike the version, which has a lower bound, the wrapper version must lie in a range whose two
// ends are both 13.
const std::vector<std::string> wrapperMessage = {
	"ERROR: Loaded FPGA bitstream may not be compatible with this version of libmirtu.\n",
	"       The compatible wrapper versions are: [13, 13]\n",
	"       Loaded FPGA bitstream wrapper version is: 12\n",
	"       Alternatively, you may disable the compatibility check setting",
	" MIRTU_COMPATIBILITY_CHECK environment variable to 0.\n",
};

// The first vector is taken by value, so the constants stay as they are. Calls in this namespace
// find the operator by ordinary lookup.
std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string> &second)
{
	first.insert(first.end(), second.begin(), second.end());
	return first;
}

struct CompatibilityCase {
	const char *_label;
	uint32_t _version, _wrapper;
	//! The variable's value; null: unset.
	const char *_check;
	bit_compatibility_t _verdict;
	std::vector<std::string> _writes;
};

class CompatibilityTest : public ::testing::TestWithParam<CompatibilityCase> {
protected:
	// The variable belongs to the process, so it would otherwise carry over to the tests that run
	// next.
	void TearDown() override { unsetenv("MIRTU_COMPATIBILITY_CHECK"); }
};

TEST_P(CompatibilityTest, VerdictAndWrites)
{
	const CompatibilityCase &c = GetParam();
	// Unsets it explicitly, because the environment that started the tests may have it set.
	if (c._check == nullptr)
		unsetenv("MIRTU_COMPATIBILITY_CHECK");
	else
		setenv("MIRTU_COMPATIBILITY_CHECK", c._check, 1);
	const BlockBuilder::Block block = BlockBuilder().version(c._version).wrapperVersion(c._wrapper).build();
	// A skipped check does not look at the block: it gets one that faults
	// when read.
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	void *inaccessible = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(inaccessible, MAP_FAILED);
	// Cases that expect a skip pass the inaccessible page, so even a single read of the header
	// would end the test in a fault.
	const uint32_t *bitinfo = (c._verdict == BIT_COMPAT_SKIP) ? static_cast<uint32_t *>(inaccessible) : block.data();

	bit_compatibility_t verdict;
	std::vector<std::string> writes;
	{
		StderrWrites stderrWrites;
		verdict = checkbitstreamCompatibility(bitinfo);
		writes = stderrWrites.writes();
	}
	munmap(inaccessible, page);
	EXPECT_EQ(verdict, c._verdict);
	EXPECT_EQ(writes, c._writes);
}

// Version 13 fails while 14, 15 and 0xFFFFFFFF pass, so 14 is a minimum compared as unsigned;
// wrapper 12 and 14 both fail. The version is tested first: with 13 and 12 its message stands
// alone. A variable that begins with '0' skips, one that begins with '1' checks, and anything
// else, the empty value included, is reported and then checked as if unset.
INSTANTIATE_TEST_SUITE_P(Blocks, CompatibilityTest, ::testing::Values(
	CompatibilityCase{"Version14Wrapper13", 14, 13, nullptr, BIT_COMPAT, {}},
	CompatibilityCase{"Version13EvenWithWrapper13", 13, 13, nullptr, BIT_NO_COMPAT, versionMessage},
	CompatibilityCase{"Version15Wrapper12", 15, 12, nullptr, BIT_NO_COMPAT, wrapperMessage},
	CompatibilityCase{"VersionBeforeWrapper", 13, 12, nullptr, BIT_NO_COMPAT, versionMessage},
	CompatibilityCase{"LargestVersion", 0xFFFFFFFF, 13, nullptr, BIT_COMPAT, {}},
	CompatibilityCase{"Wrapper14", 14, 14, nullptr, BIT_NO_COMPAT,
		{wrapperMessage[0], wrapperMessage[1], "       Loaded FPGA bitstream wrapper version is: 14\n",
			wrapperMessage[3], wrapperMessage[4]}},
	CompatibilityCase{"ZeroSkips", 13, 12, "0", BIT_COMPAT_SKIP, {}},
	CompatibilityCase{"OnlyTheFirstCharacterCounts", 13, 12, "0abc", BIT_COMPAT_SKIP, {}},
	CompatibilityCase{"OneChecksSilently", 14, 13, "1", BIT_COMPAT, {}},
	CompatibilityCase{"OneRefusesSilently", 13, 13, "1", BIT_NO_COMPAT, versionMessage},
	CompatibilityCase{"TenIsOne", 15, 12, "10", BIT_NO_COMPAT, wrapperMessage},
	CompatibilityCase{"YesIsInvalidThenChecks", 14, 13, "yes", BIT_COMPAT, {invalidValue}},
	CompatibilityCase{"YesIsInvalidThenRefuses", 13, 13, "yes", BIT_NO_COMPAT,
		std::vector<std::string>{invalidValue} + versionMessage},
	CompatibilityCase{"EmptyIsInvalid", 15, 12, "", BIT_NO_COMPAT,
		std::vector<std::string>{invalidValue} + wrapperMessage}),
	[](const ::testing::TestParamInfo<CompatibilityCase> &info) { return std::string(info.param._label); });

} // namespace
