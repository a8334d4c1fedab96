// The block pool: size classes, the warm reuse of a worker's last freed
// block, magazines moving between caches and the depot, the blocks of
// threads without a cache, and that no block is ever handed out twice.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "memory/allocator/BlockPool.hpp"

namespace {
	constexpr size_t M = BlockPool::MagazineSize;

	bool onCacheLine(const void *block)
	{
		return ((uintptr_t) block % 64) == 0;
	}

	// Blocks of one size, freed through cache (or none) at the end.
	struct Held {
		size_t size;
		BlockPool::Cache *cache;
		std::vector<void *> blocks;

		Held(size_t s, BlockPool::Cache *c) : size(s), cache(c)
		{
		}

		void take(size_t count)
		{
			for (size_t i = 0; i < count; i++)
				blocks.push_back(BlockPool::allocate(size, cache));
		}

		void giveBack()
		{
			for (void *block : blocks)
				BlockPool::free(block, size, cache);
			blocks.clear();
		}
	};
}

struct ClassCase {
	size_t size;
	bool handled;
	size_t blockSize;
};

class BlockPoolClassTest : public ::testing::TestWithParam<ClassCase> {
};

TEST_P(BlockPoolClassTest, SizesRoundToWholeCacheLines)
{
	const ClassCase c = GetParam();
	EXPECT_EQ(BlockPool::handles(c.size), c.handled);
	if (c.handled) {
		EXPECT_EQ(BlockPool::blockSize(c.size), c.blockSize);
	}
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockPoolClassTest, ::testing::Values(
	ClassCase{0, false, 0},
	ClassCase{1, true, 64},
	ClassCase{64, true, 64},
	ClassCase{65, true, 128},
	ClassCase{656, true, 704},
	ClassCase{BlockPool::MaxBlockSize, true, BlockPool::MaxBlockSize},
	ClassCase{BlockPool::MaxBlockSize + 1, false, 0}));

// Blocks of neighbouring sizes in one class do not overlap, start on cache
// lines, and hold their whole rounded size.
TEST(BlockPoolTest, BlocksAreDistinctAlignedAndWhole)
{
	BlockPool::Cache cache;
	for (size_t size : {(size_t) 8, (size_t) 100, (size_t) 128, (size_t) 700, BlockPool::MaxBlockSize}) {
		Held held(size, &cache);
		held.take(3 * M + 5);
		std::set<uintptr_t> starts;
		for (void *block : held.blocks) {
			EXPECT_TRUE(onCacheLine(block));
			EXPECT_TRUE(starts.insert((uintptr_t) block).second);
			std::fill((char *) block, (char *) block + BlockPool::blockSize(size), (char) size);
		}
		uintptr_t last = 0;
		for (uintptr_t start : starts) {
			EXPECT_GE(start, last) << "blocks of size " << size << " overlap";
			last = start + BlockPool::blockSize(size);
		}
		held.giveBack();
	}
}

// The next block of a size is the one this worker freed last.
TEST(BlockPoolTest, LastFreedIsReusedFirst)
{
	BlockPool::Cache cache;
	void *a = BlockPool::allocate(300, &cache);
	void *b = BlockPool::allocate(300, &cache);
	BlockPool::free(a, 300, &cache);
	BlockPool::free(b, 300, &cache);
	EXPECT_EQ(BlockPool::allocate(300, &cache), b);
	EXPECT_EQ(BlockPool::allocate(320, &cache), a) << "300 and 320 share a class";
	BlockPool::free(a, 320, &cache);
	BlockPool::free(b, 300, &cache);
}

// A cache keeps two magazines' worth; past that a full magazine goes to the
// depot, where another cache takes it whole.
TEST(BlockPoolTest, FullMagazinesMoveThroughTheDepot)
{
	const size_t size = 1000;
	const size_t depotBefore = BlockPool::countDepot(size);
	std::set<void *> freedByFirst;
	{
		BlockPool::Cache first;
		Held held(size, &first);
		held.take(2 * M + 1);
		freedByFirst.insert(held.blocks.begin(), held.blocks.end());
		held.giveBack();
		EXPECT_EQ(first.countFree(size), M + 1);
		EXPECT_EQ(BlockPool::countDepot(size), depotBefore + M);

		BlockPool::Cache second;
		Held taken(size, &second);
		taken.take(M);
		for (void *block : taken.blocks)
			EXPECT_EQ(freedByFirst.count(block), 1u) << "the depot's magazine comes first";
		EXPECT_EQ(BlockPool::countDepot(size), depotBefore);
		taken.giveBack();
		// Both caches empty into the depot as they go.
	}
	EXPECT_EQ(BlockPool::countDepot(size), depotBefore + 2 * M + 1);
}

// A thread without a cache frees into the depot's loose blocks, which
// become a magazine that caches reuse once there are enough of them.
TEST(BlockPoolTest, BlocksOfThreadsWithoutCacheAreReused)
{
	const size_t size = 1500;
	const size_t depotBefore = BlockPool::countDepot(size);
	Held loose(size, nullptr);
	loose.take(M);
	std::set<void *> blocks(loose.blocks.begin(), loose.blocks.end());
	loose.giveBack();
	EXPECT_EQ(BlockPool::countDepot(size), depotBefore + M);

	BlockPool::Cache cache;
	Held taken(size, &cache);
	taken.take(M);
	for (void *block : taken.blocks)
		EXPECT_EQ(blocks.count(block), 1u);
	taken.giveBack();
}

// What a cache holds is counted as in use until the cache goes; carving
// and the depot account for every other block.
TEST(BlockPoolTest, BytesInUseCountEveryBlockHandedOut)
{
	const size_t before = BlockPool::getBytesInUse();
	{
		BlockPool::Cache cache;
		Held held(200, &cache);
		held.take(10);
		EXPECT_EQ(BlockPool::getBytesInUse(), before + 10 * BlockPool::blockSize(200));
		held.giveBack();
	}
	EXPECT_EQ(BlockPool::getBytesInUse(), before);
	EXPECT_GE(BlockPool::getChunkBytes(), BlockPool::getBytesInUse());
}

// The current cache is the thread's own.
TEST(BlockPoolTest, CurrentCacheIsPerThread)
{
	BlockPool::Cache cache;
	BlockPool::setCurrentCache(&cache);
	BlockPool::Cache *seen = &cache;
	std::thread other([&seen] { seen = BlockPool::getCurrentCache(); });
	other.join();
	EXPECT_EQ(seen, nullptr);
	EXPECT_EQ(BlockPool::getCurrentCache(), &cache);
	BlockPool::setCurrentCache(nullptr);
}
