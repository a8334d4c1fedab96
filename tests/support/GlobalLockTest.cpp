#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/GlobalLock.hpp"

// Threads increment a plain counter and a second one that must always equal
// it, each only under the global lock: a lost update or an observed
// half-update means two threads were inside at once.
TEST(GlobalLockStressTest, SerialisesItsCallers)
{
	for (int threads : {2, 8}) {
		constexpr int Increments = 50000;
		long counter = 0;
		long shadow = 0;
		long mismatches = 0;

		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++) {
			workers.emplace_back([&] {
				for (int i = 0; i < Increments; i++) {
					GlobalLock::lock();
					if (counter != shadow)
						mismatches++;
					counter++;
					shadow = counter;
					GlobalLock::unlock();
				}
			});
		}
		for (std::thread &worker : workers)
			worker.join();

		EXPECT_EQ(counter, long(threads) * Increments) << threads << " threads";
		EXPECT_EQ(mismatches, 0);
	}
}
