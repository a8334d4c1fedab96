// Workers with caches and threads without one allocate, hand blocks to one
// another and free them at once: no block is ever held by two owners (each
// owner stamps and checks its blocks), and every block comes back.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "memory/allocator/BlockPool.hpp"

namespace {
	// The blocks in here belong to no thread and carry the stamp 0; lock guards the vector while
	// the threads run.
	struct Exchange {
		std::mutex lock;
		std::vector<std::pair<void *, size_t>> blocks;
	};

	constexpr size_t Sizes[] = {64, 192, 700, 2048};

	// Fills whole 8-byte words only: a block of 700 bytes gets 87 words, and its last 4 bytes stay
	// unstamped. stamped() rounds the same way.
	void stamp(void *block, size_t size, uint64_t owner)
	{
		uint64_t *words = (uint64_t *) block;
		for (size_t i = 0; i < size / sizeof(uint64_t); i++)
			words[i] = owner;
	}

	bool stamped(void *block, size_t size, uint64_t owner)
	{
		const uint64_t *words = (const uint64_t *) block;
		for (size_t i = 0; i < size / sizeof(uint64_t); i++) {
			if (words[i] != owner)
				return false;
		}
		return true;
	}

	// Of the eight equally likely actions, 0 to 3 allocate, 4 and 5 check and free, 6 and 7 hand a
	// block over, and 7 then also takes one. With nothing held, every action allocates first.
	void run(unsigned seed, bool withCache, Exchange &exchange, std::atomic<long> &damaged, int rounds)
	{
		// Declared before the loop so that it outlives the frees at the end of the function.
		BlockPool::Cache cache;
		BlockPool::Cache *own = withCache ? &cache : nullptr;
		std::mt19937 random(seed);
		std::vector<std::pair<void *, size_t>> held;
		for (int round = 0; round < rounds; round++) {
			const size_t size = Sizes[random() % 4];
			const unsigned action = random() % 8;
			if (action < 4 || held.empty()) {
				void *block = BlockPool::allocate(size, own);
				// Address and seed together make the stamp differ between threads even for the
				// same block, so a second owner's stamp shows up in the first one's check.
				stamp(block, size, (uint64_t) block ^ seed);
				held.emplace_back(block, size);
			} else if (action < 6) {
				auto entry = held.back();
				held.pop_back();
				if (!stamped(entry.first, entry.second, (uint64_t) entry.first ^ seed))
					damaged++;
				BlockPool::free(entry.first, entry.second, own);
			} else {
				// Handed to whichever thread takes it next.
				auto entry = held.back();
				held.pop_back();
				if (!stamped(entry.first, entry.second, (uint64_t) entry.first ^ seed))
					damaged++;
				// Must come before the push: once the block is in the exchange, another thread may
				// take and free it.
				stamp(entry.first, entry.second, 0);
				std::lock_guard<std::mutex> guard(exchange.lock);
				exchange.blocks.push_back(entry);
			}
			if (action == 7) {
				std::pair<void *, size_t> entry(nullptr, 0);
				{
					// The lock covers only the removal; checking and freeing need none, as the
					// block is now this thread's alone.
					std::lock_guard<std::mutex> guard(exchange.lock);
					if (!exchange.blocks.empty()) {
						entry = exchange.blocks.back();
						exchange.blocks.pop_back();
					}
				}
				if (entry.first != nullptr) {
					if (!stamped(entry.first, entry.second, 0))
						damaged++;
					// The block may have been allocated by another thread, so this frees it
					// through a different cache, or without one.
					BlockPool::free(entry.first, entry.second, own);
				}
			}
		}
		for (auto &entry : held)
			BlockPool::free(entry.first, entry.second, own);
	}
}

TEST(BlockPoolStress, OwnersNeverShareABlockAndEveryBlockComesBack)
{
#if defined(KORDO_TESTS_EMULATED)
	const int rounds = 20000;
#else
	const int rounds = 200000;
#endif
	// Compared as a difference, so bytes already in use before the test do not matter.
	const size_t before = BlockPool::getBytesInUse();
	Exchange exchange;
	std::atomic<long> damaged(0);
	std::vector<std::thread> threads;
	// The seeds 1000 to 1005 give each thread its own stamps, and only the last thread runs
	// without a cache. std::thread copies its arguments, hence std::ref for what they share.
	for (unsigned t = 0; t < 6; t++)
		threads.emplace_back(run, 1000 + t, t != 5, std::ref(exchange), std::ref(damaged), rounds);
	for (std::thread &thread : threads)
		thread.join();
	// All threads are joined, so the leftover blocks can be read without the lock; they must be
	// freed before the final count.
	for (auto &entry : exchange.blocks)
		BlockPool::free(entry.first, entry.second, nullptr);
	EXPECT_EQ(damaged.load(), 0);
	EXPECT_EQ(BlockPool::getBytesInUse(), before);
}
