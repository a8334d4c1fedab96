/*
 * Exercises LinearRegionMap, which stores entries by value in nodes it allocates itself. The
 * global allocation operators are replaced with counting versions, and a Counter turns the running
 * totals into the cost of a stretch of code, so tests can assert how many nodes an operation
 * creates or releases. FragileEntry adds a copy that fails on demand and a count of live objects.
 * Since strings and vectors use the same operators, a Counter has to be created after the expected
 * values are built and read before further allocations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FragmentationCases.hpp"
#include "RegionTestSupport.hpp"

using namespace RegionTest;

// Counts the global allocation operators, which are what the map's nodes
// come from, so tests can tell exactly what allocates.
static size_t allocations = 0;
// Runs on for the whole program and is not reset; tests look at differences.
static size_t deallocations = 0;

// Replaces the operator for the entire test binary, GoogleTest included, so the raw totals mean
// little by themselves.
void *operator new(size_t size)
{
	allocations++;
	// malloc(0) may return null, which would look like exhausted memory here; asking for one byte
	// avoids that.
	if (void *p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

static void release(void *p)
{
	// Deleting null is legal and matches no allocation, so it is left out to keep the two totals
	// comparable.
	if (p != nullptr)
		deallocations++;
	std::free(p);
}

void operator delete(void *p) noexcept
{
	release(p);
}

// The compiler may choose the sized form, so it is replaced as well and counts the same way.
void operator delete(void *p, size_t) noexcept
{
	release(p);
}

namespace {
	//! A value whose copy can be made to fail.
	struct FragileEntry : public Entry {
		// Shared by all copies; a test that sets it must clear it again, or copies in later tests
		// would throw.
		static bool _failCopies;
		// Objects whose construction finished and that are not yet destroyed.
		static int _live;

		FragileEntry(const DataAccessRegion &r) :
			Entry(r, 7)
		{
			_live++;
		}

		FragileEntry(const FragileEntry &other) :
			Entry(other)
		{
			// Throws before _live is raised, because no destructor runs for an object whose
			// constructor failed.
			if (_failCopies)
				throw std::runtime_error("copy failed");
			_live++;
		}

		~FragileEntry()
		{
			_live--;
		}
	};

	bool FragileEntry::_failCopies = false;
	int FragileEntry::_live = 0;

	std::vector<std::string> contents(EntryMap &map)
	{
		std::vector<std::string> result;
		for (EntryMap::iterator it = map.begin(); it != map.end(); ++it)
			result.push_back(text(it->getAccessRegion()) + "=" + std::to_string(it->_payload));
		return result;
	}

	// The default initialisers take a snapshot of the totals at construction, so the two methods
	// report what happened since then.
	struct Counter {
		size_t _allocations = allocations;
		size_t _deallocations = deallocations;

		size_t allocated() const
		{
			return allocations - _allocations;
		}

		size_t released() const
		{
			return deallocations - _deallocations;
		}
	};
}

TEST(LinearRegionMapTest, NewMapIsEmpty)
{
	EntryMap map;
	EXPECT_TRUE(map.empty());
	EXPECT_TRUE(map.begin() == map.end());
	// The predicate accepts anything, so false shows that it had nothing to be asked about.
	EXPECT_FALSE(map.exists(region(0x0, 0x10000), [](EntryMap::iterator) { return true; }));
}

TEST(LinearRegionMapTest, InsertAndEmplaceAllocateOneNodeEach)
{
	EntryMap map;
	Counter counter;
	// The temporary Entry lives on the stack, so the node is the only allocation expected.
	EntryMap::iterator a = map.insert(Entry(region(0x1000, 0x1100), 1));
	EntryMap::iterator b = map.emplace(region(0x2000, 0x2100), 2);
	EXPECT_EQ(counter.allocated(), 2u);
	EXPECT_EQ(a->_payload, 1);
	EXPECT_EQ((*b).getAccessRegion(), region(0x2000, 0x2100));
	EXPECT_EQ(map.size(), 2u);
	EXPECT_EQ(contents(map), (std::vector<std::string>{"[0x1000,0x1100)=1", "[0x2000,0x2100)=2"}));
}

TEST(LinearRegionMapTest, EraseReleasesTheNodeAndReturnsTheNext)
{
	EntryMap map;
	EntryMap::iterator a = map.emplace(region(0x1000, 0x1100), 1);
	EntryMap::iterator b = map.emplace(region(0x2000, 0x2100), 2);
	EntryMap::iterator c = map.emplace(region(0x3000, 0x3100), 3);

	// Created after the three emplace calls, so it sees just the work of the erase.
	Counter counter;
	EntryMap::iterator next = map.erase(b);
	EXPECT_EQ(counter.released(), 1u);
	EXPECT_TRUE(next == c);
	// Other iterators survive.
	EXPECT_EQ(a->_payload, 1);
	// The last entry goes first and then the only one left, so both calls have no successor to
	// return.
	EXPECT_TRUE(map.erase(c) == map.end());
	EXPECT_TRUE(map.erase(a) == map.end());
	EXPECT_TRUE(map.empty());
}

TEST(LinearRegionMapTest, ExistsAsksOnlyIntersectingEntries)
{
	EntryMap map;
	map.emplace(region(0x1000, 0x1100), 1);
	map.emplace(region(0x1100, 0x1200), 2);
	map.emplace(region(0x1300, 0x1400), 3);

	struct Case {
		DataAccessRegion region;
		int wanted;
		bool expected;
		std::vector<int> asked;
	};
	// The asked column pins the order and the early stop: wanting 2 ends the search before entry 3
	// is offered. A region that only touches entries, or is empty, asks about none.
	const std::vector<Case> cases = {
		{region(0x1080, 0x1380), 3, true, {1, 2, 3}},
		{region(0x1080, 0x1380), 2, true, {1, 2}},
		{region(0x1080, 0x1380), 9, false, {1, 2, 3}},
		{region(0x1200, 0x1300), 2, false, {}},
		{region(0x1100, 0x1100), 2, false, {}},
		{region(0x10FF, 0x1100), 1, true, {1}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.region) + " wanted " + std::to_string(c.wanted));
		std::vector<int> asked;
		EXPECT_EQ(map.exists(c.region, [&](EntryMap::iterator it) {
			asked.push_back(it->_payload);
			return it->_payload == c.wanted;
		}), c.expected);
		EXPECT_EQ(asked, c.asked);
	}
}

// Every piece outside the fragmenter is a new node; a removed element's own
// node is released.
TEST(LinearRegionMapTest, FragmentByIntersectionTable)
{
	for (const FragmentationCase &c : fragmentationCases()) {
		SCOPED_TRACE(c.name);
		EntryMap map;
		for (const DataAccessRegion &neighbour : fragmentationNeighbours())
			map.emplace(neighbour, 1);
		// Payload 5 marks the entry to be cut and 1 the neighbours, so the payload shows where a
		// piece came from.
		EntryMap::iterator position = map.emplace(c.element, 5);

		std::vector<DataAccessRegion> pieces(fragmentationNeighbours());
		pieces.insert(pieces.end(), c.outside.begin(), c.outside.end());
		if (!c.remove)
			pieces.push_back(c.inside);
		std::sort(pieces.begin(), pieces.end(), [](const DataAccessRegion &a, const DataAccessRegion &b) {
			return a.getStartAddressValue() < b.getStartAddressValue();
		});
		std::vector<std::string> expected;
		for (const DataAccessRegion &piece : pieces) {
			// Pieces carry no payload of their own; one that equals a neighbour's region is the
			// neighbour, any other was cut from the entry.
			bool neighbour = (piece == fragmentationNeighbours()[0] || piece == fragmentationNeighbours()[1]);
			expected.push_back(text(piece) + "=" + (neighbour ? "1" : "5"));
		}

		// Starts here because building pieces and expected has allocated too.
		Counter counter;
		EntryMap::iterator result = map.fragmentByIntersection(position, c.fragmenter, c.remove);
		EXPECT_EQ(counter.allocated(), c.outside.size());
		EXPECT_EQ(counter.released(), c.remove ? 1u : 0u);
		EXPECT_EQ(contents(map), expected);
		if (c.remove) {
			EXPECT_TRUE(result == map.end());
		} else {
			// The kept piece reuses the original node, so the caller's iterator stays valid and
			// now names the smaller region.
			ASSERT_TRUE(result == position);
			EXPECT_EQ(text(result->getAccessRegion()), text(c.inside));
		}
	}
}

TEST(LinearRegionMapTest, WalksAllocateNothing)
{
	EntryMap map;
	// 0x8000 bytes in strides of 0x200 give 64 entries, each followed by a hole of 0x100 bytes.
	for (uintptr_t start = 0x1000; start < 0x9000; start += 0x200)
		map.emplace(region(start, start + 0x100), 0);

	Counter counter;
	int calls = 0;
	// Generic, since it serves both for entries, passed as iterators, and for gaps, passed as
	// regions.
	auto count = [&](auto) { calls++; return true; };
	map.processIntersecting(region(0x0, 0x10000), count);
	map.processIntersectingAndMissing(region(0x0, 0x10000), count, count);
	map.exists(region(0x1050, 0x1060), count);
	EXPECT_EQ(counter.allocated(), 0u);
	// 64 entries in the first walk; 64 entries and 65 gaps in the second, that is 63 between
	// entries plus one at each end; then one call, as exists stops at the first true.
	EXPECT_EQ(calls, 64 + 64 + 65 + 1);
}

TEST(LinearRegionMapTest, ZeroLengthEntryAtATakenStartIsNotLinked)
{
	EntryMap map;
	EntryMap::iterator a = map.emplace(region(0x1000, 0x1100), 1);
	Counter counter;
	EntryMap::iterator b = map.emplace(region(0x1000, 0x1000), 2);
	EXPECT_TRUE(b == a);
	// A node may be built before the start is found taken, but then it has to be released again.
	EXPECT_EQ(counter.allocated(), counter.released());
	EXPECT_EQ(contents(map), std::vector<std::string>{"[0x1000,0x1100)=1"});

	// In a gap it is an ordinary entry.
	map.insert(Entry(region(0x1200, 0x1200), 3));
	EXPECT_EQ(map.size(), 2u);
}

TEST(LinearRegionMapTest, FailingCopyLeavesTheMapUnchanged)
{
	LinearRegionMap<FragileEntry> map;
	map.emplace(region(0x1000, 0x1100));
	// Constructed, not copied, and before the failure is switched on.
	FragileEntry value(region(0x2000, 0x2100));

	Counter counter;
	FragileEntry::_failCopies = true;
	EXPECT_THROW(map.insert(value), std::runtime_error);
	FragileEntry::_failCopies = false;
	EXPECT_EQ(counter.allocated(), counter.released());
	EXPECT_EQ(map.size(), 1u);
	// The linked entry and value; the failed copy left nothing behind.
	EXPECT_EQ(FragileEntry::_live, 2);
}

TEST(LinearRegionMapTest, DestroyingTheMapReleasesItsEntries)
{
	Counter counter;
	{
		LinearRegionMap<FragileEntry> map;
		map.emplace(region(0x1000, 0x1100));
		map.emplace(region(0x2000, 0x2100));
		// The count is static, so this also relies on earlier tests having destroyed their
		// objects.
		EXPECT_EQ(FragileEntry::_live, 2);
	}
	EXPECT_EQ(FragileEntry::_live, 0);
	EXPECT_EQ(counter.allocated(), counter.released());
}

TEST(LinearRegionMapTest, ScoreboardPatternCoversTheRegionOnce)
{
	// Split entries that stick out, fill the gaps: afterwards the region is
	// covered by entries wholly inside it.
	EntryMap map;
	map.emplace(region(0x0F00, 0x1200), 1);
	map.emplace(region(0x1280, 0x1600), 2);
	const DataAccessRegion r = region(0x1000, 0x1400);
	std::vector<std::string> seen;
	EXPECT_TRUE(map.processIntersectingAndMissing(
		r,
		[&](EntryMap::iterator it) {
			// Splitting replaces the iterator by the piece inside r. The outer pieces,
			// [0xf00,0x1000) and [0x1400,0x1600), lie outside r and are not reported by the
			// running walk.
			if (!it->getAccessRegion().fullyContainedIn(r))
				it = map.fragmentByIntersection(it, r, false);
			seen.push_back("I" + text(it->getAccessRegion()));
			return true;
		},
		[&](const DataAccessRegion &gap) {
			seen.push_back("M" + text(gap));
			// Inserting into the gap being reported is allowed during the walk, and the new entry
			// does not come back as an "I" call.
			map.emplace(gap, 9);
			return true;
		}));
	EXPECT_EQ(seen, (std::vector<std::string>{"I[0x1000,0x1200)", "M[0x1200,0x1280)", "I[0x1280,0x1400)"}));
	EXPECT_EQ(contents(map), (std::vector<std::string>{"[0xf00,0x1000)=1", "[0x1000,0x1200)=1", "[0x1200,0x1280)=9", "[0x1280,0x1400)=2", "[0x1400,0x1600)=2"}));
}

TEST(LinearRegionMapDeathTest, OverlappingInsertAsserts)
{
	EntryMap map;
	map.emplace(region(0x1000, 0x1100), 1);
	// Each attempt shares a single byte with the entry, its last one at 0x10FF and then its first
	// one at 0x1000.
	EXPECT_DEATH(map.insert(Entry(region(0x10FF, 0x1200), 2)), "exists");
	EXPECT_DEATH(map.emplace(region(0x0F00, 0x1001), 2), "exists");
	// The aborted inserts ran in child processes, so the map here still has one entry. Neighbours
	// that merely touch it are accepted.
	map.insert(Entry(region(0x1100, 0x1200), 2));
	map.emplace(region(0x0F00, 0x1000), 3);
	EXPECT_EQ(map.size(), 3u);
}

TEST(LinearRegionMapDeathTest, FragmentingWithoutOverlapAsserts)
{
	EntryMap map;
	EntryMap::iterator it = map.emplace(region(0x1000, 0x1100), 1);
	// The fragmenter begins where the entry ends, so the intersection would be the empty
	// [0x1100,0x1100).
	EXPECT_DEATH(map.fragmentByIntersection(it, region(0x1100, 0x1200), false), "intersectionStart < intersectionEnd");
}
