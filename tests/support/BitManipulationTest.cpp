/*
 * Checks the helpers for 64-bit words and alignment padding against tables of values worked out by
 * hand. Many cases sit at bits 0, 31, 32 and 63, where a shift or mask of only 32 bits would show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/BitManipulation.hpp"

namespace {
	constexpr uint64_t bit(int index)
	{
		// The 1 is widened before the shift, as shifting a 32-bit int by 32 or more is undefined;
		// index must be 0 to 63.
		return uint64_t(1) << index;
	}
}

TEST(BitManipulationTest, IndexFirstEnabledBitAndCount)
{
	struct Case {
		uint64_t word;
		int first;
		uint64_t count;
	};
	const Case cases[] = {
		{0, -1, 0},
		{1, 0, 1},
		{bit(63), 63, 1},
		{bit(31), 31, 1},
		{bit(32), 32, 1},
		{0b1100, 2, 2},
		{bit(63) | 1, 0, 2},
		{std::numeric_limits<uint64_t>::max(), 0, 64},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.word);
		EXPECT_EQ(BitManipulation::indexFirstEnabledBit(c.word), c.first);
		EXPECT_EQ(BitManipulation::countEnabledBits(&c.word), c.count);
	}
}

TEST(BitManipulationTest, EnableDisableCheckTouchOnlyTheirBit)
{
	struct Case {
		uint64_t word;
		uint64_t index;
	};
	const Case cases[] = {
		{0, 0}, {0, 31}, {0, 32}, {0, 63},
		{std::numeric_limits<uint64_t>::max(), 0},
		{std::numeric_limits<uint64_t>::max(), 63},
		{0xf0f0f0f0f0f0f0f0ULL, 4}, {0xf0f0f0f0f0f0f0f0ULL, 40},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.word) + " bit " + std::to_string(c.index));
		uint64_t word = c.word;
		BitManipulation::enableBit(&word, c.index);
		EXPECT_EQ(word, c.word | bit((int) c.index));
		EXPECT_EQ(BitManipulation::checkBit(&word, c.index), 1);
		BitManipulation::disableBit(&word, c.index);
		// The bit ends up clear even if it was set at the start: a low byte of f0 with bit 4
		// becomes e0.
		EXPECT_EQ(word, c.word & ~bit((int) c.index));
		EXPECT_EQ(BitManipulation::checkBit(&word, c.index), 0);
	}
}

TEST(BitManipulationTest, FixAlignment)
{
	// Max + 1 wraps to 0, so the padding is 1 for both alignments although the padded size itself
	// does not fit in size_t.
	constexpr size_t Max = std::numeric_limits<size_t>::max();
	struct Case {
		size_t size;
		size_t alignment;
		size_t padding;
	};
	const Case cases[] = {
		{13, 8, 3},
		{16, 8, 0},
		{0, 64, 0},
		{1, 64, 63},
		{65, 64, 63},
		{5, 1, 0},
		{Max, 2, 1},
		{Max, 4096, 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(BitManipulation::fixAlignment(c.size, c.alignment), c.padding) << c.size << " to " << c.alignment;
}
