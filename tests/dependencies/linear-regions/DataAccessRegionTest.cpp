#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RegionTestSupport.hpp"

using namespace RegionTest;

TEST(DataAccessRegionTest, EmptyRegionIsOnlyTheNullRegionOfLengthZero)
{
	EXPECT_TRUE(DataAccessRegion().empty());
	EXPECT_EQ(DataAccessRegion(nullptr, size_t(0)), DataAccessRegion());
	EXPECT_TRUE(DataAccessRegion(nullptr, size_t(0)).empty());

	DataAccessRegion zeroLength(address(0x1000), size_t(0));
	EXPECT_FALSE(zeroLength.empty());
	EXPECT_NE(zeroLength, DataAccessRegion());
	EXPECT_FALSE(DataAccessRegion(nullptr, size_t(1)).empty());
}

TEST(DataAccessRegionTest, StartEndConstructorMatchesStartLength)
{
	DataAccessRegion fromEnd(address(0x1000), address(0x1100));
	EXPECT_EQ(fromEnd, DataAccessRegion(address(0x1000), size_t(0x100)));
	EXPECT_EQ(fromEnd.getEndAddress(), address(0x1100));
	EXPECT_EQ(fromEnd.getSize(), size_t(0x100));
	EXPECT_EQ(fromEnd.getStartAddressConstRef(), address(0x1000));
}

TEST(DataAccessRegionTest, EqualityComparesStartAndLength)
{
	EXPECT_EQ(region(0x1000, 0x1100), region(0x1000, 0x1100));
	EXPECT_NE(region(0x1000, 0x1100), region(0x1000, 0x1101));
	EXPECT_NE(region(0x1000, 0x1100), region(0x1001, 0x1100));
}

struct IntersectCase {
	const char *name;
	DataAccessRegion a;
	DataAccessRegion b;
	DataAccessRegion expected;
};

TEST(DataAccessRegionTest, IntersectAndIntersectsAreSymmetricAndNeverZeroLengthAtAnAddress)
{
	const value_t top = topOfAddressSpace();
	const uintptr_t last = std::numeric_limits<uintptr_t>::max();
	const std::vector<IntersectCase> cases = {
		{"overlap", region(0x1000, 0x1100), region(0x1080, 0x1200), region(0x1080, 0x1100)},
		{"touching", region(0x1000, 0x1100), region(0x1100, 0x1200), DataAccessRegion()},
		{"disjoint", region(0x1000, 0x1100), region(0x2000, 0x2100), DataAccessRegion()},
		{"inside", region(0x1000, 0x1400), region(0x1100, 0x1200), region(0x1100, 0x1200)},
		{"equal", region(0x1000, 0x1100), region(0x1000, 0x1100), region(0x1000, 0x1100)},
		{"zero length inside", DataAccessRegion(address(0x1000), size_t(0)), region(0x0F00, 0x1100), DataAccessRegion()},
		{"empty region", DataAccessRegion(), region(0x0, 0x1100), DataAccessRegion()},
		{"region at null", region(0x0, 0x100), region(0x80, 0x200), region(0x80, 0x100)},
		{"both reach the top", region(last - 0xFF, top), region(last - 0x7F, top), region(last - 0x7F, top)},
		{"last byte", region(last - 0xFF, top), region(last, top), region(last, top)},
		{"touching the top region", region(last - 0x1FF, last - 0xFF), region(last - 0xFF, top), DataAccessRegion()},
	};
	for (const IntersectCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.a.intersect(c.b), c.expected) << text(c.a.intersect(c.b));
		EXPECT_EQ(c.b.intersect(c.a), c.expected) << text(c.b.intersect(c.a));
		// The maps' walks ask this instead of building the intersection.
		EXPECT_EQ(c.a.intersects(c.b), !c.expected.empty());
		EXPECT_EQ(c.b.intersects(c.a), !c.expected.empty());
		if (c.expected.empty()) {
			EXPECT_EQ(c.a.intersect(c.b).getStartAddress(), nullptr);
		}
	}
}

TEST(DataAccessRegionTest, FullyContainedIn)
{
	const value_t top = topOfAddressSpace();
	const uintptr_t last = std::numeric_limits<uintptr_t>::max();
	struct Case {
		const char *name;
		DataAccessRegion inner;
		DataAccessRegion outer;
		bool expected;
	};
	const std::vector<Case> cases = {
		{"itself", region(0x1000, 0x1100), region(0x1000, 0x1100), true},
		{"inside", region(0x1000, 0x1100), region(0x0F00, 0x1200), true},
		{"sticks out", region(0x1000, 0x1100), region(0x1080, 0x1200), false},
		{"empty in anything", DataAccessRegion(), region(0x1000, 0x1100), true},
		{"zero length at address", DataAccessRegion(address(0x1000), size_t(0)), region(0x0F00, 0x1200), false},
		{"last byte in top region", region(last, top), region(last - 0xF, top), true},
		{"top region in shorter", region(last - 0xF, top), region(last - 0xF, last), false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.inner.fullyContainedIn(c.outer), c.expected);
	}
}

// Each call of processIntersectingFragments as "kind[start,end)".
static std::vector<std::string> fragments(const DataAccessRegion &a, const DataAccessRegion &b)
{
	std::vector<std::string> calls;
	a.processIntersectingFragments(
		b,
		[&](const DataAccessRegion &r) { calls.push_back("this" + text(r)); },
		[&](DataAccessRegion r) { calls.push_back("both" + text(r)); },
		[&](const DataAccessRegion &r) { calls.push_back("other" + text(r)); return 42; });
	return calls;
}

TEST(DataAccessRegionTest, ProcessIntersectingFragmentsCases)
{
	const value_t top = topOfAddressSpace();
	const uintptr_t last = std::numeric_limits<uintptr_t>::max();
	struct Case {
		const char *name;
		DataAccessRegion a;
		DataAccessRegion b;
		std::vector<std::string> expected;
	};
	const std::vector<Case> cases = {
		{"A equals B", region(0x1000, 0x1100), region(0x1000, 0x1100), {"both[0x1000,0x1100)"}},
		{"A strictly inside B", region(0x1100, 0x1200), region(0x1000, 0x1400),
			{"both[0x1100,0x1200)", "other[0x1000,0x1100)", "other[0x1200,0x1400)"}},
		{"B strictly inside A", region(0x1000, 0x1400), region(0x1100, 0x1200),
			{"both[0x1100,0x1200)", "this[0x1000,0x1100)", "this[0x1200,0x1400)"}},
		{"A starts first, ends inside B", region(0x1000, 0x1100), region(0x1080, 0x1200),
			{"both[0x1080,0x1100)", "this[0x1000,0x1080)", "other[0x1100,0x1200)"}},
		{"B starts first, ends inside A", region(0x1080, 0x1200), region(0x1000, 0x1100),
			{"both[0x1080,0x1100)", "other[0x1000,0x1080)", "this[0x1100,0x1200)"}},
		{"same start, A ends first", region(0x1000, 0x1100), region(0x1000, 0x1200),
			{"both[0x1000,0x1100)", "other[0x1100,0x1200)"}},
		{"same start, B ends first", region(0x1000, 0x1200), region(0x1000, 0x1100),
			{"both[0x1000,0x1100)", "this[0x1100,0x1200)"}},
		{"same end, A starts first", region(0x1000, 0x1200), region(0x1100, 0x1200),
			{"both[0x1100,0x1200)", "this[0x1000,0x1100)"}},
		{"same end, B starts first", region(0x1100, 0x1200), region(0x1000, 0x1200),
			{"both[0x1100,0x1200)", "other[0x1000,0x1100)"}},
		{"one byte overlap", region(0x1000, 0x1101), region(0x1100, 0x1200),
			{"both[0x1100,0x1101)", "this[0x1000,0x1100)", "other[0x1101,0x1200)"}},
		{"inside a region reaching the top", region(last - 0xFF, top), region(last - 0x7F, last - 0x3F),
			{"both[" + hex(last - 0x7F) + "," + hex(last - 0x3F) + ")", "this[" + hex(last - 0xFF) + "," + hex(last - 0x7F) + ")",
				"this[" + hex(last - 0x3F) + ",top)"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(fragments(c.a, c.b), c.expected);
	}
}

TEST(DataAccessRegionDeathTest, ProcessIntersectingFragmentsRequiresOverlap)
{
	EXPECT_DEATH(fragments(region(0x1000, 0x1100), region(0x1100, 0x1200)), "intersectionStart < intersectionEnd");
	EXPECT_DEATH(fragments(DataAccessRegion(address(0x1000), size_t(0)), region(0x0F00, 0x1100)), "intersectionStart < intersectionEnd");
}

TEST(DataAccessRegionTest, TopOfAddressSpaceHasAnEndThatComparesAboveEveryAddress)
{
	const uintptr_t last = std::numeric_limits<uintptr_t>::max();
	DataAccessRegion r(address(last - 0xFF), size_t(0x100));
	EXPECT_EQ(r.getEndAddressValue(), topOfAddressSpace());
	EXPECT_GT(r.getEndAddressValue(), DataAccessRegion::addressValue(address(last)));
	EXPECT_TRUE(region(last, topOfAddressSpace()).fullyContainedIn(r));
}

TEST(DataAccessRegionTest, StreamsAsStartColonDecimalLength)
{
	std::ostringstream oss;
	oss << DataAccessRegion(address(0x1000), size_t(256)) << "|" << DataAccessRegion(address(0xabc0), size_t(1));
	EXPECT_EQ(oss.str(), "0x1000:256|0xabc0:1");
}
