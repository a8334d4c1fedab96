#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dependencies/linear-regions/RegionTestSupport.hpp"
#include "memory/directory/HomeNodeMap.hpp"

using RegionTest::region;

// Threads record, look up and forget homes of their own regions, which sit
// between entries that every thread looks up, all on one map.  A walk that
// raced with another thread's change of the tree would lose or invent
// entries, or trip the ThreadSanitizer.
TEST(HomeNodeMapStress, ConcurrentInsertFindErase)
{
	constexpr int threads = 4;
	constexpr int rounds = 500;
	constexpr uintptr_t stride = 0x1000;
	MemoryPlace shared(100, kordo_host_device, nullptr);
	std::vector<std::unique_ptr<MemoryPlace>> homes;
	for (int t = 0; t < threads; t++)
		homes.emplace_back(new MemoryPlace(t, kordo_host_device, nullptr));

	HomeNodeMap map;
	// Thread t owns [base(t) + 0x100, base(t) + 0x800); the entry at base(t)
	// is shared and stays.
	auto base = [&](int t) -> uintptr_t { return 0x100000 + t * stride; };
	for (int t = 0; t < threads; t++)
		map.insert(region(base(t), base(t) + 0x100), &shared);

	std::atomic<int> wrong(0);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t]() {
			const MemoryPlace *home = homes[t].get();
			const DataAccessRegion own = region(base(t) + 0x100, base(t) + 0x800);
			const int neighbour = (t + 1) % threads;
			for (int i = 0; i < rounds; i++) {
				// In two halves, so that the second insertion walks past the first.
				map.insert(region(base(t) + 0x400, base(t) + 0x800), home);
				map.insert(region(base(t) + 0x100, base(t) + 0x400), home);
				std::unique_ptr<HomeNodeMap::HomeNodesArray> mine(map.find(region(base(t), base(t) + 0x800)));
				if (mine->size() != 3 || (*mine)[0]->getHomeNode() != &shared || (*mine)[1]->getHomeNode() != home
					|| (*mine)[2]->getHomeNode() != home)
					wrong++;
				std::unique_ptr<HomeNodeMap::HomeNodesArray> theirs(map.find(region(base(neighbour), base(neighbour) + 0x100)));
				if (theirs->size() != 1 || (*theirs)[0]->getHomeNode() != &shared)
					wrong++;
				map.erase(own);
			}
		});
	}
	for (std::thread &worker : workers)
		worker.join();

	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(map.size(), (size_t) threads);
}
