/*
 * Checks division that rounds up and the rounding of a number up to a multiple, including values
 * at the top of the integer range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/MathSupport.hpp"

TEST(MathSupportTest, CeilAndClosestMultiple)
{
	constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
	struct Case {
		uint64_t x;
		uint64_t y;
		uint64_t ceil;
		uint64_t closestMultiple;
	};
	const Case cases[] = {
		{10, 4, 3, 12},
		{12, 4, 3, 12},
		{13, 4, 4, 16},
		{0, 4, 0, 0},
		{1, 64, 1, 64},
		{7, 1, 7, 7},
		// x + y - 1 would wrap here.
		{Max, 2, uint64_t(1) << 63, 0 /* unused */},
		{Max, Max, 1, Max},
		{Max - 1, Max, 1, Max},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
		EXPECT_EQ(MathSupport::ceil(c.x, c.y), c.ceil);
		// A zero marks a multiple that does not fit: Max is odd, so rounding it up to an even
		// number gives 2^64. For x = 0, zero is the real answer.
		if (c.closestMultiple != 0 || c.x == 0) {
			EXPECT_EQ(MathSupport::closestMultiple(c.x, c.y), c.closestMultiple);
		}
	}

	EXPECT_EQ(MathSupport::ceil<uint32_t>(std::numeric_limits<uint32_t>::max(), 16), uint32_t(1) << 28);
	EXPECT_EQ(MathSupport::closestMultiple<size_t>(100, 64), 128u);
	static_assert(MathSupport::ceil<unsigned>(10, 4) == 3, "usable in constant expressions");
}
