#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dependencies/linear-regions/RegionTestSupport.hpp"
#include "memory/directory/Directory.hpp"
#include "memory/directory/HomeNodeMap.hpp"

using RegionTest::region;
using RegionTest::topOfAddressSpace;
using ::testing::HasSubstr;

namespace {
	// Two homes and a map that holds [0x1000,0x1100) at home 0 and
	// [0x1100,0x1200) at home 1, adjacent, then a gap up to [0x1400,0x1500)
	// at home 0.
	class HomeNodeMapTest : public ::testing::Test {
	protected:
		MemoryPlace _home0{0, kordo_host_device, nullptr};
		MemoryPlace _home1{1, kordo_host_device, nullptr};
		HomeNodeMap _map;

		void SetUp() override
		{
			_map.insert(region(0x1000, 0x1100), &_home0);
			_map.insert(region(0x1100, 0x1200), &_home1);
			_map.insert(region(0x1400, 0x1500), &_home0);
		}

		typedef std::vector<std::pair<DataAccessRegion, const MemoryPlace *>> contents_t;

		contents_t found(const DataAccessRegion &r)
		{
			std::unique_ptr<HomeNodeMap::HomeNodesArray> entries(_map.find(r));
			contents_t result;
			for (HomeMapEntry *entry : *entries)
				result.emplace_back(entry->getAccessRegion(), entry->getHomeNode());
			return result;
		}

		contents_t all()
		{
			contents_t result;
			for (HomeMapEntry &entry : _map)
				result.emplace_back(entry.getAccessRegion(), entry.getHomeNode());
			return result;
		}
	};

	std::string text(const DataAccessRegion &r)
	{
		std::ostringstream oss;
		oss << r;
		return oss.str();
	}
}

// Entries come back whole and in address order, whatever part of them the
// asked region covers.
TEST_F(HomeNodeMapTest, FindReturnsWholeEntriesInOrder)
{
	struct Case {
		DataAccessRegion asked;
		contents_t expected;
	};
	const Case cases[] = {
		{region(0x1000, 0x1200), {{region(0x1000, 0x1100), &_home0}, {region(0x1100, 0x1200), &_home1}}},
		{region(0x10f0, 0x1110), {{region(0x1000, 0x1100), &_home0}, {region(0x1100, 0x1200), &_home1}}},
		{region(0x1100, 0x1101), {{region(0x1100, 0x1200), &_home1}}},
		{region(0x1480, 0x1500), {{region(0x1400, 0x1500), &_home0}}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(found(c.asked), c.expected) << text(c.asked);
}

// Each gap of the asked region is reported, clipped to it.
TEST_F(HomeNodeMapTest, FindOfUnknownPartIsFatal)
{
	struct Case {
		DataAccessRegion asked;
		DataAccessRegion gap;
	};
	const Case cases[] = {
		{region(0x0f00, 0x1080), region(0x0f00, 0x1000)},
		{region(0x1180, 0x1480), region(0x1200, 0x1400)},
		{region(0x1480, 0x1600), region(0x1500, 0x1600)},
		{region(0x2000, 0x2010), region(0x2000, 0x2010)},
	};
	for (const Case &c : cases) {
		EXPECT_DEATH(found(c.asked), HasSubstr("Error: Asking the home node of an unknown region: " + text(c.gap) + "\n"))
			<< text(c.asked);
	}
}

// A new home only for memory that has none: a region that touches an entry
// is refused, naming that entry.
TEST_F(HomeNodeMapTest, InsertOverAnEntryIsFatal)
{
	struct Case {
		DataAccessRegion inserted;
		DataAccessRegion entry;
	};
	const Case cases[] = {
		{region(0x1180, 0x1280), region(0x1100, 0x1200)},
		{region(0x1300, 0x1480), region(0x1400, 0x1500)},
		{region(0x1000, 0x1100), region(0x1000, 0x1100)},
		{region(0x0800, 0x2000), region(0x1000, 0x1100)},
	};
	for (const Case &c : cases) {
		EXPECT_DEATH(_map.insert(c.inserted, &_home1),
			HasSubstr("Error: We do not support updating the home node of a region. (Region: " + text(c.entry) + ")\n"))
			<< text(c.inserted);
	}
}

// A region between entries, touching both, gets one entry of its own; the
// neighbours are left alone.
TEST_F(HomeNodeMapTest, InsertFillsAGapExactly)
{
	_map.insert(region(0x1200, 0x1400), &_home1);
	EXPECT_EQ(all(), (contents_t{
		{region(0x1000, 0x1100), &_home0},
		{region(0x1100, 0x1200), &_home1},
		{region(0x1200, 0x1400), &_home1},
		{region(0x1400, 0x1500), &_home0}}));
}

// Erasing a part of an entry removes the entry whole; the memory can then
// get a new home.
TEST_F(HomeNodeMapTest, EraseRemovesWholeEntries)
{
	_map.erase(region(0x10f0, 0x1101));
	EXPECT_EQ(all(), (contents_t{{region(0x1400, 0x1500), &_home0}}));
	_map.insert(region(0x1000, 0x1200), &_home1);
	EXPECT_EQ(found(region(0x1000, 0x1200)), (contents_t{{region(0x1000, 0x1200), &_home1}}));
	_map.erase(region(0x11ff, 0x1200));
	EXPECT_EQ(all(), (contents_t{{region(0x1400, 0x1500), &_home0}}));
}

TEST_F(HomeNodeMapTest, EraseOfUnknownPartIsFatal)
{
	struct Case {
		DataAccessRegion erased;
		DataAccessRegion gap;
	};
	const Case cases[] = {
		{region(0x0f00, 0x1100), region(0x0f00, 0x1000)},
		{region(0x1100, 0x1500), region(0x1200, 0x1400)},
		{region(0x1400, 0x1501), region(0x1500, 0x1501)},
	};
	for (const Case &c : cases) {
		EXPECT_DEATH(_map.erase(c.erased),
			HasSubstr("Error: Trying to erase an unknown home node mapping for region: " + text(c.gap) + "\n"))
			<< text(c.erased);
	}
}

// A region that ends at the very top of the address space, whose end
// pointer wraps to null.
TEST_F(HomeNodeMapTest, RegionAtTopOfAddressSpace)
{
	const uintptr_t last = UINTPTR_MAX - 0xff;
	_map.insert(region(last, topOfAddressSpace()), &_home1);
	EXPECT_EQ(found(region(last + 0x80, topOfAddressSpace())), (contents_t{{region(last, topOfAddressSpace()), &_home1}}));
	EXPECT_DEATH(_map.insert(region(last - 0x100, topOfAddressSpace()), &_home0),
		HasSubstr("(Region: " + text(region(last, topOfAddressSpace())) + ")"));
	EXPECT_DEATH(found(region(last - 0x10, last + 1)), HasSubstr("region: " + text(region(last - 0x10, last)) + "\n"));
	_map.erase(region(last, topOfAddressSpace()));
	EXPECT_EQ(all().size(), 3u);
}

TEST(HomeMapEntry, NullHomeIsRejected)
{
	EXPECT_DEATH(HomeMapEntry(region(0x1000, 0x1100), nullptr), "homeNode != nullptr");
}

// The process-wide map starts empty and works like any other.
TEST(Directory, HomeNodeMap)
{
	HomeNodeMap &map = Directory::getHomeNodeMap();
	EXPECT_TRUE(map.empty());
	map.insert(region(0x1000, 0x2000), Directory::getDirectoryMemoryPlace());
	std::unique_ptr<HomeNodeMap::HomeNodesArray> entries(map.find(region(0x1800, 0x1801)));
	ASSERT_EQ(entries->size(), 1u);
	EXPECT_EQ((*entries)[0]->getHomeNode(), Directory::getDirectoryMemoryPlace());
	map.erase(region(0x1000, 0x2000));
	EXPECT_TRUE(map.empty());
}
