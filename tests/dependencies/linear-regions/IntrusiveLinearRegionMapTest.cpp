/*
 * Exercises ElementMap, which links elements by a hook inside them and leaves their storage to the
 * caller. The fixture owns the elements and supplies two callbacks: the duplicator makes the
 * copies the map needs for split-off pieces, and the postprocessor is told about the resulting
 * fragments. Both write to a shared call log, so a test can compare the resulting map as well as
 * the order and arguments of the callbacks. Ids are handed out in creation order, which is why the
 * expected strings depend on the order of insertions. The map has to be emptied before the
 * elements are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "FragmentationCases.hpp"
#include "RegionTestSupport.hpp"

using namespace RegionTest;

namespace {
	//! A map over elements the fixture owns; new pieces come from the
	//! duplicator and are owned here too.
	class IntrusiveLinearRegionMapTest : public ::testing::Test {
	protected:
		// Owns linked and unlinked elements alike; erasing from the map leaves the element here,
		// so tests can still inspect it afterwards.
		std::vector<std::unique_ptr<Element>> _elements;
		ElementMap _map;
		int _nextId = 0;
		std::vector<std::string> _calls;

		~IntrusiveLinearRegionMapTest()
		{
			// Runs before the members are destroyed, so no element is freed while its hook is
			// still part of the tree.
			_map.clear();
		}

		Element &make(const DataAccessRegion &r)
		{
			// A fresh element is its own origin. Copies get a new id but keep the origin, so
			// "#3/0" reads as element 3, cut from element 0.
			_elements.emplace_back(new Element(r, _nextId, _nextId));
			_nextId++;
			return *_elements.back();
		}

		Element &add(const DataAccessRegion &r)
		{
			// For regions expected to link; a test that expects a refusal calls make() and inserts
			// by itself.
			Element &e = make(r);
			EXPECT_TRUE(_map.insert(e).second);
			return e;
		}

		//! Records "dup <source region> #id" and makes a copy with a new id.
		auto duplicator()
		{
			return [this](const Element &source) {
				// Logs the source's region as it is at this moment, which reveals whether the map
				// shrank the source before or after asking for the copy.
				_calls.push_back("dup" + text(source.getAccessRegion()) + "#" + std::to_string(source._id));
				_elements.emplace_back(new Element(source.getAccessRegion(), _nextId++, source._origin));
				return _elements.back().get();
			};
		}

		//! Records "post <fragment region>#id <- #source id".
		auto postprocessor()
		{
			return [this](Element *fragment, Element *source) {
				_calls.push_back("post" + text(fragment->getAccessRegion()) + "#" + std::to_string(fragment->_id) + "<-#" + std::to_string(source->_id));
			};
		}

		//! The map as "region#id/origin".
		std::vector<std::string> contents()
		{
			std::vector<std::string> result;
			for (Element &e : _map)
				result.push_back(text(e.getAccessRegion()) + "#" + std::to_string(e._id) + "/" + std::to_string(e._origin));
			return result;
		}
	};
}

TEST_F(IntrusiveLinearRegionMapTest, NewMapIsEmpty)
{
	EXPECT_TRUE(_map.empty());
	EXPECT_FALSE(_map.contains(region(0x0, 0x10000)));
	_map.clear();
	int calls = 0;
	_map.deleteAll([&](Element *) { calls++; });
	EXPECT_EQ(calls, 0);
	// With no element there is no callback to answer false, so the walk counts as completed.
	EXPECT_TRUE(_map.processAll([&](ElementMap::iterator) { calls++; return true; }));
	EXPECT_EQ(calls, 0);
}

TEST_F(IntrusiveLinearRegionMapTest, Contains)
{
	add(region(0x1000, 0x1100));
	add(region(0x1200, 0x1300));
	struct Case {
		DataAccessRegion region;
		bool expected;
	};
	// Regions are half-open: [0x1100,0x1200) touches both elements but shares no byte with either,
	// while [0x12FF,0x1300) shares exactly the last byte of the second. An empty region shares no
	// byte even when it lies inside an element.
	const std::vector<Case> cases = {
		{region(0x1100, 0x1200), false},
		{region(0x10F0, 0x1110), true},
		{region(0x1180, 0x1210), true},
		{region(0x1000, 0x1000), false},
		{region(0x1080, 0x1080), false},
		{region(0x0, 0x1000), false},
		{region(0x1300, 0x2000), false},
		{region(0x12FF, 0x1300), true},
		{DataAccessRegion(), false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.region));
		EXPECT_EQ(_map.contains(c.region), c.expected);
	}
}

TEST_F(IntrusiveLinearRegionMapTest, InsertAtATakenStartLinksNothing)
{
	Element &first = add(region(0x1000, 0x1100));
	Element &clash = make(region(0x1000, 0x1010));
	auto result = _map.insert(clash);
	EXPECT_FALSE(result.second);
	// On refusal the iterator names the element that already holds the start address, and the hook
	// of the refused one stays untouched.
	EXPECT_EQ(&*result.first, &first);
	EXPECT_FALSE(clash._links.is_linked());
	EXPECT_EQ(_map.size(), 1u);
}

TEST_F(IntrusiveLinearRegionMapTest, ErasedElementCanBeLinkedAgain)
{
	Element &a = add(region(0x1000, 0x1100));
	Element &b = add(region(0x1100, 0x1200));
	_map.erase(a);
	EXPECT_FALSE(a._links.is_linked());
	EXPECT_EQ(contents(), std::vector<std::string>{"[0x1100,0x1200)#1/1"});

	ElementMap other;
	EXPECT_TRUE(other.insert(a).second);
	// The element has one hook, so it must leave this map before _map can link it again. This also
	// covers the pointer form of erase.
	other.erase(&a);
	EXPECT_TRUE(_map.insert(a).second);
	_map.erase(&b);
	EXPECT_EQ(contents(), std::vector<std::string>{"[0x1000,0x1100)#0/0"});
}

TEST_F(IntrusiveLinearRegionMapTest, ClearUnlinksWithoutFreeing)
{
	Element &a = add(region(0x1000, 0x1100));
	Element &b = add(region(0x3000, 0x3100));
	_map.clear();
	EXPECT_TRUE(_map.empty());
	EXPECT_EQ(_map.size(), 0u);
	EXPECT_FALSE(a._links.is_linked());
	EXPECT_FALSE(b._links.is_linked());
}

TEST_F(IntrusiveLinearRegionMapTest, DeleteAllHandsOverEveryElementInOrderWithHookReset)
{
	// Inserted out of order, so the tree is not a list.
	for (uintptr_t start : {0x5000, 0x1000, 0x9000, 0x3000, 0x7000, 0x2000, 0x8000, 0x4000, 0x6000})
		add(region(start, start + 0x100));

	std::vector<uintptr_t> starts;
	// The callback may free its element, so the hook has to be reset before the call and the
	// element not touched after it.
	_map.deleteAll([&](Element *e) {
		EXPECT_FALSE(e->_links.is_linked());
		starts.push_back(reinterpret_cast<uintptr_t>(e->getAccessRegion().getStartAddress()));
		for (auto &owned : _elements) {
			// Resetting empties the slot without removing it, so the vector does not shift under
			// the loop.
			if (owned.get() == e)
				owned.reset();
		}
	});
	EXPECT_EQ(starts, (std::vector<uintptr_t>{0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0x9000}));
	EXPECT_EQ(_map.size(), 0u);
	EXPECT_TRUE(_map.empty());
}

TEST_F(IntrusiveLinearRegionMapTest, DestroyingTheMapUnlinksItsElements)
{
	// Made outside the inner block, so the elements outlive the map and their hooks can be read
	// after its destruction.
	Element &a = make(region(0x1000, 0x1100));
	Element &b = make(region(0x2000, 0x2100));
	{
		ElementMap map;
		map.insert(a);
		map.insert(b);
	}
	EXPECT_FALSE(a._links.is_linked());
	EXPECT_FALSE(b._links.is_linked());
}

TEST_F(IntrusiveLinearRegionMapTest, ProcessAllVisitsInOrderAndAllowsFreeing)
{
	for (uintptr_t start : {0x3000, 0x1000, 0x2000})
		add(region(start, start + 0x100));

	std::vector<std::string> seen;
	// The callback erases and frees the element it is given, so the walk must not need that
	// element to find the next one.
	EXPECT_TRUE(_map.processAll([&](ElementMap::iterator it) {
		seen.push_back(text(it->getAccessRegion()));
		Element *e = &*it;
		_map.erase(e);
		for (auto &owned : _elements) {
			if (owned.get() == e)
				owned.reset();
		}
		return true;
	}));
	EXPECT_EQ(seen, (std::vector<std::string>{"[0x1000,0x1100)", "[0x2000,0x2100)", "[0x3000,0x3100)"}));
	EXPECT_TRUE(_map.empty());

	add(region(0x1000, 0x1100));
	add(region(0x2000, 0x2100));
	int calls = 0;
	// The first call answers false, so the second element is not visited and the walk reports
	// false.
	EXPECT_FALSE(_map.processAll([&](ElementMap::iterator) { return ++calls != 1; }));
	EXPECT_EQ(calls, 1);
}

// The piece inside the fragmenter is the original element; every piece
// outside is a duplicate of it, and a removed element is unlinked, keeping
// its region, and not freed.
TEST_F(IntrusiveLinearRegionMapTest, FragmentByIntersectionTable)
{
	for (const FragmentationCase &c : fragmentationCases()) {
		SCOPED_TRACE(c.name);
		// Each case starts from scratch, with the map emptied before its elements are freed.
		// Restarting the ids makes the cut element #0 and the neighbours #1 and #2.
		_map.clear();
		_elements.clear();
		_calls.clear();
		_nextId = 0;
		Element &element = add(c.element);
		for (const DataAccessRegion &neighbour : fragmentationNeighbours())
			add(neighbour);

		// The map as "region#id/origin": neighbours are #1 and #2, the piece
		// inside is #0 and each piece outside has the id that its
		// postprocessor call names; all of them come from #0.
		std::map<std::string, std::string> idOf;
		// For "post[0x1000,0x1100)#3<-#0" the key is "[0x1000,0x1100)" and the value "#3". Entries
		// starting with "dup" are skipped, as they name the source and not the new piece.
		for (const std::string &call : c.intrusiveCalls) {
			if (call.rfind("post", 0) == 0)
				idOf[call.substr(4, call.find('#') - 4)] = call.substr(call.find('#'), call.find('<') - call.find('#'));
		}
		std::vector<std::pair<DataAccessRegion, std::string>> pieces = {
			{fragmentationNeighbours()[0], "#1/1"}, {fragmentationNeighbours()[1], "#2/2"}};
		for (const DataAccessRegion &piece : c.outside) {
			// Checked before the lookups below, because operator[] would quietly add an empty id
			// for an unknown piece.
			ASSERT_EQ(idOf.count(text(piece)), 1u) << text(piece) << " has no postprocessor call";
			EXPECT_NE(idOf[text(piece)], "#0");
			pieces.push_back({piece, idOf[text(piece)] + "/0"});
		}
		if (!c.remove)
			pieces.push_back({c.inside, "#0/0"});
		// Neighbours, outside pieces and the inside piece were gathered separately; the map
		// iterates by start address.
		std::sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) {
			return a.first.getStartAddressValue() < b.first.getStartAddressValue();
		});
		std::vector<std::string> expected;
		for (const auto &piece : pieces)
			expected.push_back(text(piece.first) + piece.second);

		ElementMap::iterator result = _map.fragmentByIntersection(_map.iterator_to(element), c.fragmenter, c.remove, duplicator(), postprocessor());

		EXPECT_EQ(_calls, c.intrusiveCalls);
		EXPECT_EQ(contents(), expected);
		if (c.remove) {
			EXPECT_TRUE(result == _map.end());
			EXPECT_FALSE(element._links.is_linked());
			// Readable after removal because the fixture still owns the element.
			EXPECT_EQ(element.getAccessRegion(), c.element);
		} else {
			ASSERT_TRUE(result != _map.end());
			EXPECT_EQ(&*result, &element);
			EXPECT_EQ(text(result->getAccessRegion()), text(c.inside));
		}
	}
}

TEST_F(IntrusiveLinearRegionMapTest, FragmentIntersectingCutsAtTheRegionEdges)
{
	add(region(0x1000, 0x1200));
	add(region(0x1280, 0x1400));
	add(region(0x1400, 0x1500));
	// Element #0 shrinks to [0x1100,0x1200) and #1 to [0x1280,0x1300); the parts beyond the region
	// become #3 and #4. Element #2 starts past the region and is left alone.
	_map.fragmentIntersecting(region(0x1100, 0x1300), duplicator(), postprocessor());
	EXPECT_EQ(contents(), (std::vector<std::string>{"[0x1000,0x1100)#3/0", "[0x1100,0x1200)#0/0", "[0x1280,0x1300)#1/1", "[0x1300,0x1400)#4/1", "[0x1400,0x1500)#2/2"}));
	// Each element is split once: the piece made after an element is not revisited.
	EXPECT_EQ(_calls, (std::vector<std::string>{
		"post[0x1100,0x1200)#0<-#0", "dup[0x1100,0x1200)#0", "post[0x1000,0x1100)#3<-#0",
		"post[0x1280,0x1300)#1<-#1", "dup[0x1280,0x1300)#1", "post[0x1300,0x1400)#4<-#1"}));

	// An element wholly inside the region is reported once and left alone.
	_calls.clear();
	_map.fragmentIntersecting(region(0x1100, 0x1300), duplicator(), postprocessor());
	EXPECT_EQ(_calls, (std::vector<std::string>{"post[0x1100,0x1200)#0<-#0", "post[0x1280,0x1300)#1<-#1"}));
}

TEST_F(IntrusiveLinearRegionMapTest, FragmentIntersectingOneElementAtBothEdges)
{
	add(region(0x1000, 0x1400));
	_map.fragmentIntersecting(region(0x1100, 0x1200), duplicator(), postprocessor());
	EXPECT_EQ(contents(), (std::vector<std::string>{"[0x1000,0x1100)#1/0", "[0x1100,0x1200)#0/0", "[0x1200,0x1400)#2/0"}));
	// One postprocessor call for the piece that stays, then a duplicator and a postprocessor call
	// for each of the two outer pieces.
	EXPECT_EQ(_calls.size(), 5u);
}

TEST_F(IntrusiveLinearRegionMapTest, PostprocessorSeesTheSourceLinkedAndShrunk)
{
	Element &e = add(region(0x1000, 0x1400));
	std::vector<bool> sourceLinked;
	// Called three times: for the kept piece, where fragment and source are the same element, then
	// for the left and right copies. The source already has its final region in the first call.
	_map.fragmentByIntersection(_map.iterator_to(e), region(0x1100, 0x1200), false, duplicator(), [&](Element *fragment, Element *source) {
		sourceLinked.push_back(source->_links.is_linked() && fragment->_links.is_linked());
		EXPECT_EQ(source->getAccessRegion(), region(0x1100, 0x1200));
	});
	EXPECT_EQ(sourceLinked, (std::vector<bool>{true, true, true}));
}

using IntrusiveLinearRegionMapDeathTest = IntrusiveLinearRegionMapTest;

// The alias reuses the fixture under a name ending in DeathTest, which GoogleTest schedules ahead
// of ordinary suites. Here the regions only touch: the intersection would start and end at 0x1100,
// failing the strict comparison.
TEST_F(IntrusiveLinearRegionMapDeathTest, FragmentingWithoutOverlapAsserts)
{
	Element &e = add(region(0x1000, 0x1100));
	EXPECT_DEATH(_map.fragmentByIntersection(_map.iterator_to(e), region(0x1100, 0x1200), false, duplicator(), postprocessor()),
		"intersectionStart < intersectionEnd");
}

TEST_F(IntrusiveLinearRegionMapDeathTest, GapWalkAssertsOnOverlappingElements)
{
	// [0x1000,0x1400) and [0x1100,0x1500) overlap; the walk meets the second
	// one below lastEnd.
	add(region(0x1000, 0x1180));
	// The start address is free, so insert links this element although it shares [0x1100,0x1180)
	// with the first. The walk then has lastEnd at 0x1180 when it meets the start 0x1100.
	add(region(0x1100, 0x1500));
	// Answering true keeps the walk going until it reaches the second element.
	auto yes = [](auto) { return true; };
	EXPECT_DEATH(_map.processIntersectingAndMissing(region(0x1000, 0x1200), yes, yes), "getStartAddressValue\\(\\) >= lastEnd");
}

TEST_F(IntrusiveLinearRegionMapDeathTest, LinkingALinkedElementAsserts)
{
	// Already linked in _map, so its single hook cannot join a second map. The abort happens in
	// the death test's child process, leaving this one's map intact.
	Element &e = add(region(0x1000, 0x1100));
	EXPECT_DEATH(
		{
			ElementMap other;
			other.insert(e);
		},
		"unique");
}
