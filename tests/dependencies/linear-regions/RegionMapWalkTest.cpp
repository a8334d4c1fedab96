// The walk convention both region maps share, checked on each map through
// one table of cases.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RegionTestSupport.hpp"

using namespace RegionTest;

namespace {
	//! Both maps behind one face: regions in, walk traces out.
	class IntrusiveMap {
		// Owns the elements, since the intrusive map only links objects that live elsewhere.
		// Nothing is taken out of this vector before destruction, so an element erased from the
		// map still exists and its index is not reused.
		std::vector<std::unique_ptr<Element>> _elements;

	public:
		// Links the objects held in _elements through the hook inside each one. An element must
		// therefore outlive its time in this map.
		ElementMap _map;

		~IntrusiveMap()
		{
			// The elements carry safe-link hooks, which assert when destroyed while still linked.
			// Clearing in the destructor body unlinks them before the members, and with them the
			// elements, are destroyed.
			_map.clear();
		}

		void add(const DataAccessRegion &r)
		{
			// The identity is the element's index: the size is read before the vector grows, so
			// the first element gets 0 and the second 1. Identity and origin are equal because no
			// element here comes from a split.
			_elements.emplace_back(new Element(r, int(_elements.size()), int(_elements.size())));
			// A refused insertion is a test failure. ASSERT_TRUE needs a function returning void
			// and leaves only add, so the calling test or walk goes on.
			ASSERT_TRUE(_map.insert(*_elements.back()).second);
		}

		template <typename F>
		bool processIntersecting(const DataAccessRegion &r, F f)
		{
			// Turns the map's iterator into the plain region that the shared tests expect, and
			// hands f's result back so that a false can stop the walk.
			return _map.processIntersecting(r, [&](ElementMap::iterator it) { return f(it->getAccessRegion()); });
		}

		template <typename F, typename G>
		bool processIntersectingAndMissing(const DataAccessRegion &r, F f, G g)
		{
			return _map.processIntersectingAndMissing(
				r, [&](ElementMap::iterator it) { return f(it->getAccessRegion()); }, [&](DataAccessRegion gap) { return g(gap); });
		}

		bool contains(const DataAccessRegion &r)
		{
			return _map.contains(r);
		}

		//! Walks r, removing every element it meets.
		bool eraseIntersecting(const DataAccessRegion &r, std::vector<std::string> &seen)
		{
			// The processor removes the element it was called for while the walk is still running,
			// so the walk may not depend on that element once the call returns.
			return _map.processIntersecting(r, [&](ElementMap::iterator it) {
				seen.push_back(text(it->getAccessRegion()));
				// Takes the element itself, not the iterator as OwningMap does. This only unlinks
				// it; _elements still holds the object.
				_map.erase(*it);
				return true;
			});
		}

		//! Walks r, filling every gap with a new element.
		bool fillGaps(const DataAccessRegion &r, std::vector<std::string> &seen)
		{
			return _map.processIntersectingAndMissing(
				r,
				[&](ElementMap::iterator it) {
					seen.push_back("I" + text(it->getAccessRegion()));
					return true;
				},
				[&](DataAccessRegion gap) {
					seen.push_back("M" + text(gap));
					// Inserts in the middle of the walk. The vector may reallocate, but that moves
					// only the unique_ptrs; the elements already linked keep their addresses.
					add(gap);
					return true;
				});
		}

		std::vector<std::string> contents()
		{
			std::vector<std::string> result;
			// Records the map's own iteration order, so comparing the result checks the order as
			// well as the set of regions.
			for (Element &e : _map)
				result.push_back(text(e.getAccessRegion()));
			return result;
		}
	};

	// Offers the same member names and signatures as IntrusiveMap, so one test body compiles for
	// both. The map owns its entries, hence no separate storage and no destructor.
	class OwningMap {
	public:
		EntryMap _map;

		void add(const DataAccessRegion &r)
		{
			_map.emplace(r);
		}

		template <typename F>
		bool processIntersecting(const DataAccessRegion &r, F f)
		{
			return _map.processIntersecting(r, [&](EntryMap::iterator it) { return f(it->getAccessRegion()); });
		}

		template <typename F, typename G>
		bool processIntersectingAndMissing(const DataAccessRegion &r, F f, G g)
		{
			return _map.processIntersectingAndMissing(
				r, [&](EntryMap::iterator it) { return f(it->getAccessRegion()); }, [&](const DataAccessRegion &gap) { return g(gap); });
		}

		bool contains(const DataAccessRegion &r)
		{
			// The predicate accepts whatever it is given, so the answer depends only on whether
			// exists finds an entry to offer it.
			return _map.exists(r, [](EntryMap::iterator) { return true; });
		}

		bool eraseIntersecting(const DataAccessRegion &r, std::vector<std::string> &seen)
		{
			return _map.processIntersecting(r, [&](EntryMap::iterator it) {
				// The text must be taken before the erase, because the entry belongs to the map
				// and the iterator is unusable afterwards.
				seen.push_back(text(it->getAccessRegion()));
				_map.erase(it);
				return true;
			});
		}

		bool fillGaps(const DataAccessRegion &r, std::vector<std::string> &seen)
		{
			return _map.processIntersectingAndMissing(
				r,
				[&](EntryMap::iterator it) {
					seen.push_back("I" + text(it->getAccessRegion()));
					return true;
				},
				[&](const DataAccessRegion &gap) {
					seen.push_back("M" + text(gap));
					_map.emplace(gap);
					return true;
				});
		}

		std::vector<std::string> contents()
		{
			std::vector<std::string> result;
			for (EntryMap::iterator it = _map.begin(); it != _map.end(); ++it)
				result.push_back(text(it->getAccessRegion()));
			return result;
		}
	};

	// One map content, one region and the expected trace of both walks. The two traces are
	// separate because they differ by more than the gaps: a zero-length region inside an element
	// gives no intersecting visit, yet the other walk reports "I" for that element.
	struct WalkCase {
		const char *name;
		std::vector<DataAccessRegion> elements;
		DataAccessRegion region;
		//! What processIntersecting visits.
		std::vector<std::string> intersecting;
		//! What processIntersectingAndMissing reports: "I" element, "M" gap.
		std::vector<std::string> walk;
	};

	// The highest address itself, so last - 0xFF is the same address as top - 0x100.
	const uintptr_t last = std::numeric_limits<uintptr_t>::max();
	// One past the highest address does not fit in uintptr_t, so ends that reach it are kept in
	// the wider value_t.
	const value_t top = topOfAddressSpace();

	// Expected text for a region given by its distances from the top, which keeps the table
	// independent of the pointer width. With 64-bit addresses, topText(0x100, 0) gives
	// "[0xffffffffffffff00,top)".
	std::string topText(value_t fromTop, value_t toTop)
	{
		// The start is narrowed to an address, so fromTop must be at least 1: a distance of 0
		// would wrap to address 0. The end stays wide because it may be the top.
		return text(region(uintptr_t(top - fromTop), top - toTop));
	}

	const std::vector<WalkCase> &walkCases()
	{
		// Built on the first call and shared by the tests. The zero-length cases are the subtle
		// ones: an empty map reports a zero-length region as a gap, while a map with elements
		// reports nothing for one lying between them. A zero-length element within the region
		// splits the gap around it, as at 0x1240, but one at the region's end is not visited.
		static const std::vector<WalkCase> cases = {
			{"empty map", {}, region(0x1100, 0x1300), {}, {"M[0x1100,0x1300)"}},
			{"empty map, zero-length region", {}, region(0x1000, 0x1000), {}, {"M[0x1000,0x1000)"}},
			{"region crossing both", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1100, 0x1300),
				{"[0x1000,0x1200)", "[0x1280,0x1400)"},
				{"I[0x1000,0x1200)", "M[0x1200,0x1280)", "I[0x1280,0x1400)"}},
			{"region around both", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x0F00, 0x1500),
				{"[0x1000,0x1200)", "[0x1280,0x1400)"},
				{"M[0xf00,0x1000)", "I[0x1000,0x1200)", "M[0x1200,0x1280)", "I[0x1280,0x1400)", "M[0x1400,0x1500)"}},
			{"elements only touch the region", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1200, 0x1280),
				{}, {"M[0x1200,0x1280)"}},
			{"element ends where the region starts", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1200, 0x1300),
				{"[0x1280,0x1400)"}, {"M[0x1200,0x1280)", "I[0x1280,0x1400)"}},
			{"element starts where the region ends", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1100, 0x1280),
				{"[0x1000,0x1200)"}, {"I[0x1000,0x1200)", "M[0x1200,0x1280)"}},
			{"region inside a gap", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1210, 0x1270),
				{}, {"M[0x1210,0x1270)"}},
			{"region after every element", {region(0x1000, 0x1200)}, region(0x2000, 0x2100), {}, {"M[0x2000,0x2100)"}},
			{"region before every element", {region(0x1000, 0x1200)}, region(0x100, 0x200), {}, {"M[0x100,0x200)"}},
			{"region starting at an element's start", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1000, 0x1100),
				{"[0x1000,0x1200)"}, {"I[0x1000,0x1200)"}},
			{"region equal to an element", {region(0x1000, 0x1200), region(0x1200, 0x1400)}, region(0x1200, 0x1400),
				{"[0x1200,0x1400)"}, {"I[0x1200,0x1400)"}},
			{"adjacent elements leave no gap", {region(0x1000, 0x1200), region(0x1200, 0x1400)}, region(0x1100, 0x1300),
				{"[0x1000,0x1200)", "[0x1200,0x1400)"}, {"I[0x1000,0x1200)", "I[0x1200,0x1400)"}},
			{"zero-length region inside an element", {region(0x1000, 0x1200)}, region(0x1100, 0x1100),
				{}, {"I[0x1000,0x1200)"}},
			{"zero-length region in a gap", {region(0x1000, 0x1200), region(0x1280, 0x1400)}, region(0x1200, 0x1200), {}, {}},
			{"zero-length element in the region", {region(0x1000, 0x1200), region(0x1240, 0x1240), region(0x1280, 0x1400)},
				region(0x1100, 0x1300), {"[0x1000,0x1200)", "[0x1280,0x1400)"},
				{"I[0x1000,0x1200)", "M[0x1200,0x1240)", "I[0x1240,0x1240)", "M[0x1240,0x1280)", "I[0x1280,0x1400)"}},
			{"zero-length element at the region's end", {region(0x1300, 0x1300)}, region(0x1100, 0x1300),
				{}, {"M[0x1100,0x1300)"}},
			{"element at address zero", {region(0x0, 0x100)}, region(0x0, 0x80), {"[0x0,0x100)"}, {"I[0x0,0x100)"}},
			{"elements reaching the top", {region(last - 0x1FF, top - 0x100), region(last - 0xFF, top)}, region(last - 0x17F, top),
				{topText(0x200, 0x100), topText(0x100, 0)}, {"I" + topText(0x200, 0x100), "I" + topText(0x100, 0)}},
			{"gap before the top element", {region(last - 0xFF, top)}, region(last - 0x2FF, top),
				{topText(0x100, 0)}, {"M" + topText(0x300, 0x100), "I" + topText(0x100, 0)}},
			{"gap up to the top", {region(last - 0xFF, top - 0x80)}, region(last - 0xFF, top),
				{topText(0x100, 0x80)}, {"I" + topText(0x100, 0x80), "M" + topText(0x80, 0)}},
			{"last byte, element reaching the top", {region(last - 0xFF, top)}, region(last, top),
				{topText(0x100, 0)}, {"I" + topText(0x100, 0)}},
		};
		return cases;
	}
}

template <typename Map>
class RegionMapWalkTest : public ::testing::Test {
};

// The tests below run once for each of these types, which they see as TypeParam.
typedef ::testing::Types<IntrusiveMap, OwningMap> MapTypes;
TYPED_TEST_SUITE(RegionMapWalkTest, MapTypes);

TYPED_TEST(RegionMapWalkTest, WalkTable)
{
	for (const WalkCase &c : walkCases()) {
		SCOPED_TRACE(c.name);
		TypeParam map;
		for (const DataAccessRegion &r : c.elements)
			map.add(r);

		std::vector<std::string> seen;
		// With a processor that returns true the walk must return true, even when it visits
		// nothing.
		EXPECT_TRUE(map.processIntersecting(c.region, [&](const DataAccessRegion &r) {
			seen.push_back(text(r));
			return true;
		}));
		EXPECT_EQ(seen, c.intersecting);
		// Ties the containment query to the intersecting walk: a zero-length region inside an
		// element counts as not contained.
		EXPECT_EQ(map.contains(c.region), !c.intersecting.empty());

		seen.clear();
		EXPECT_TRUE(map.processIntersectingAndMissing(
			c.region,
			[&](const DataAccessRegion &r) {
				seen.push_back("I" + text(r));
				return true;
			},
			[&](const DataAccessRegion &r) {
				seen.push_back("M" + text(r));
				return true;
			}));
		EXPECT_EQ(seen, c.walk);
	}
}

// A false result ends the walk at the call that returned it, whichever call
// that is, the trailing gap included.
TYPED_TEST(RegionMapWalkTest, EveryCallCanStopTheWalk)
{
	for (const WalkCase &c : walkCases()) {
		// Each position in the expected trace gets a fresh map and its own walk. A case with an
		// empty trace adds no run here, as there is no call that could stop it.
		for (size_t stopAt = 0; stopAt < c.walk.size(); stopAt++) {
			SCOPED_TRACE(std::string(c.name) + ", stop at call " + std::to_string(stopAt));
			TypeParam map;
			for (const DataAccessRegion &r : c.elements)
				map.add(r);

			std::vector<std::string> seen;
			auto record = [&](const char *kind, const DataAccessRegion &r) {
				seen.push_back(kind + text(r));
				// The size is compared after the push, so call number stopAt, counted from 0,
				// returns false. With stopAt 1, the first call sees size 1 and continues, and the
				// second sees 2 and stops.
				return seen.size() != stopAt + 1;
			};
			EXPECT_FALSE(map.processIntersectingAndMissing(
				c.region, [&](const DataAccessRegion &r) { return record("I", r); },
				[&](const DataAccessRegion &r) { return record("M", r); }));
			// Expects the first stopAt + 1 entries of the full trace. A further call after the
			// false result would add an entry and fail the comparison.
			EXPECT_EQ(seen, std::vector<std::string>(c.walk.begin(), c.walk.begin() + stopAt + 1));
		}

		for (size_t stopAt = 0; stopAt < c.intersecting.size(); stopAt++) {
			SCOPED_TRACE(std::string(c.name) + ", intersecting, stop at call " + std::to_string(stopAt));
			TypeParam map;
			for (const DataAccessRegion &r : c.elements)
				map.add(r);

			std::vector<std::string> seen;
			EXPECT_FALSE(map.processIntersecting(c.region, [&](const DataAccessRegion &r) {
				seen.push_back(text(r));
				return seen.size() != stopAt + 1;
			}));
			EXPECT_EQ(seen, std::vector<std::string>(c.intersecting.begin(), c.intersecting.begin() + stopAt + 1));
		}
	}
}

TYPED_TEST(RegionMapWalkTest, TrailingGapDecidesTheResult)
{
	TypeParam map;
	map.add(region(0x1000, 0x1200));
	// The element [0x1000,0x1200) is accepted, then the gap [0x1200,0x1300) is refused. That last
	// answer must become the result of the walk.
	EXPECT_FALSE(map.processIntersectingAndMissing(
		region(0x1100, 0x1300), [](const DataAccessRegion &) { return true; }, [](const DataAccessRegion &) { return false; }));

	TypeParam emptyMap;
	// Without elements the only call is for the gap covering the whole region, and its false must
	// be returned too.
	EXPECT_FALSE(emptyMap.processIntersectingAndMissing(
		region(0x1100, 0x1300), [](const DataAccessRegion &) { return true; }, [](const DataAccessRegion &) { return false; }));
}

TYPED_TEST(RegionMapWalkTest, ProcessorMayRemoveTheElementItGets)
{
	TypeParam map;
	for (const DataAccessRegion &r : {region(0x1000, 0x1100), region(0x1100, 0x1200), region(0x1300, 0x1400), region(0x1500, 0x1600)})
		map.add(r);

	std::vector<std::string> seen;
	// The first two elements are adjacent, so removing one must not make the walk lose the next.
	// The third starts at 0x1300, before the region's end at 0x1380, and goes whole; the fourth,
	// at 0x1500, stays.
	EXPECT_TRUE(map.eraseIntersecting(region(0x1080, 0x1380), seen));
	EXPECT_EQ(seen, (std::vector<std::string>{"[0x1000,0x1100)", "[0x1100,0x1200)", "[0x1300,0x1400)"}));
	EXPECT_EQ(map.contents(), std::vector<std::string>{"[0x1500,0x1600)"});

	seen.clear();
	EXPECT_TRUE(map.eraseIntersecting(region(0x0, 0x10000), seen));
	EXPECT_EQ(map.contents(), std::vector<std::string>{});
}

TYPED_TEST(RegionMapWalkTest, MissingProcessorMayFillItsGap)
{
	TypeParam map;
	map.add(region(0x1000, 0x1200));
	map.add(region(0x1280, 0x1400));

	std::vector<std::string> seen;
	EXPECT_TRUE(map.fillGaps(region(0x0F00, 0x1500), seen));
	// The new elements are not visited by the walk that made them.
	EXPECT_EQ(seen, (std::vector<std::string>{"M[0xf00,0x1000)", "I[0x1000,0x1200)", "M[0x1200,0x1280)", "I[0x1280,0x1400)", "M[0x1400,0x1500)"}));
	// The three gaps and the two original elements now tile [0xf00,0x1500) in address order.
	EXPECT_EQ(map.contents(), (std::vector<std::string>{"[0xf00,0x1000)", "[0x1000,0x1200)", "[0x1200,0x1280)", "[0x1280,0x1400)", "[0x1400,0x1500)"}));

	seen.clear();
	// A second walk over the same region must find the inserted elements and report no gap, so it
	// adds nothing.
	EXPECT_TRUE(map.fillGaps(region(0x0F00, 0x1500), seen));
	EXPECT_EQ(seen, (std::vector<std::string>{"I[0xf00,0x1000)", "I[0x1000,0x1200)", "I[0x1200,0x1280)", "I[0x1280,0x1400)", "I[0x1400,0x1500)"}));
}
