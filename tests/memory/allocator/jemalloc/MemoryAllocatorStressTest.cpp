#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

// Threads allocate, fill, check and release blocks of sizes around the
// 31/32-byte boundary at once, keeping some alive across rounds, while one
// more thread reads the usage statistics.  A block that two threads were
// handed, or that a release on another size path damaged, shows as a wrong
// fill byte.
TEST(MemoryAllocatorStressTest, ConcurrentSizedBlocksStayIntact)
{
	constexpr int Threads = 8;
	constexpr int Rounds = 2000;
	constexpr size_t Sizes[] = {1, 7, 16, 31, 32, 33, 64, 200, 4096};
	constexpr size_t SizeCount = sizeof(Sizes) / sizeof(Sizes[0]);
	std::atomic<bool> done{false};
	std::atomic<int> damaged{0};

	std::thread reader([&] {
		// Relaxed: only a stop signal; the joins order everything else.
		while (!done.load(std::memory_order_relaxed))
			(void) MemoryAllocator::getMemoryUsage();
	});

	std::vector<std::thread> workers;
	for (int t = 0; t < Threads; t++) {
		workers.emplace_back([&, t] {
			struct Block { unsigned char *ptr; size_t size; bool aligned; };
			std::vector<Block> held;
			const unsigned char fill = (unsigned char) (t + 1);
			for (int round = 0; round < Rounds; round++) {
				const size_t size = Sizes[(round + t) % SizeCount];
				const bool aligned = (round % 5 == 0);
				void *ptr = aligned ? MemoryAllocator::allocAligned(size) : MemoryAllocator::alloc(size);
				if ((aligned || size >= 32) && (reinterpret_cast<uintptr_t>(ptr) % 64) != 0)
					damaged.fetch_add(1, std::memory_order_relaxed);
				std::memset(ptr, fill, size);
				held.push_back({static_cast<unsigned char *>(ptr), size, aligned});

				if (held.size() > 16 || round == Rounds - 1) {
					for (const Block &block : held) {
						for (size_t i = 0; i < block.size; i++) {
							if (block.ptr[i] != fill) {
								damaged.fetch_add(1, std::memory_order_relaxed);
								break;
							}
						}
						if (block.aligned)
							MemoryAllocator::freeAligned(block.ptr, block.size);
						else
							MemoryAllocator::free(block.ptr, block.size);
					}
					held.clear();
				}
			}
		});
	}
	for (std::thread &worker : workers)
		worker.join();
	done.store(true, std::memory_order_relaxed);
	reader.join();

	EXPECT_EQ(damaged.load(), 0);
}
