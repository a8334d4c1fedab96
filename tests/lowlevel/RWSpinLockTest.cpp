/*
 * Tests which holders of an RWSpinLock keep others out, first in fixed scenarios and then under
 * load. In the scenarios the test thread holds the lock or directs the readers that do, starts a
 * waiter that sets a shared flag once it is inside, and checks the flag before and after release.
 * The stress test instead counts who is inside at each entry, and a death test covers a mismatched
 * unlock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "LockInspector.hpp"
#include "lowlevel/RWSpinLock.hpp"

namespace {
	//! Long enough for a waiter that should block to have got in if the lock
	//! were broken; a correct lock never depends on it.
	void letWaiterTry()
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}

	class RWSpinLockTest : public testing::Test {
	protected:
		RWSpinLock _lock;
		std::atomic<bool> _acquired{false};

		std::thread writerThatRecords()
		{
			return std::thread([this] {
				_lock.writeLock();
				// Set while the lock is still held, so a true flag proves that the waiter got in.
				// It is never cleared, so a late poll still sees it.
				_acquired.store(true, std::memory_order_release);
				_lock.writeUnlock();
			});
		}

		std::thread readerThatRecords()
		{
			return std::thread([this] {
				_lock.readLock();
				_acquired.store(true, std::memory_order_release);
				_lock.readUnlock();
			});
		}

		bool acquired()
		{
			return _acquired.load(std::memory_order_acquire);
		}
	};
}

TEST_F(RWSpinLockTest, WriterWaitsForWriter)
{
	_lock.writeLock();
	std::thread writer = writerThatRecords();
	letWaiterTry();
	EXPECT_FALSE(acquired());
	_lock.writeUnlock();
	EXPECT_TRUE(eventually([&] { return acquired(); }));
	writer.join();
}

TEST_F(RWSpinLockTest, ReaderWaitsForWriter)
{
	_lock.writeLock();
	std::thread reader = readerThatRecords();
	letWaiterTry();
	EXPECT_FALSE(acquired());
	_lock.writeUnlock();
	EXPECT_TRUE(eventually([&] { return acquired(); }));
	reader.join();
}

TEST_F(RWSpinLockTest, WriterWaitsForEveryReader)
{
	std::atomic<int> holding(0);
	std::atomic<int> release(0);
	std::vector<std::thread> readers;
	for (int r = 0; r < 2; r++) {
		readers.emplace_back([&, r] {
			_lock.readLock();
			holding.fetch_add(1, std::memory_order_acq_rel);
			// Reader r stays inside until release exceeds r: 1 lets only reader 0 go, 2 lets
			// reader 1 go as well.
			while (release.load(std::memory_order_acquire) <= r) {
			}
			_lock.readUnlock();
		});
	}
	// Both readers must be inside before the writer starts; otherwise it could find the lock free
	// and set the flag early.
	ASSERT_TRUE(eventually([&] { return holding.load(std::memory_order_acquire) == 2; }));

	std::thread writer = writerThatRecords();
	letWaiterTry();
	EXPECT_FALSE(acquired());
	release.store(1, std::memory_order_release);
	readers[0].join();
	letWaiterTry();
	EXPECT_FALSE(acquired()) << "a writer entered while a reader still held the lock";
	release.store(2, std::memory_order_release);
	readers[1].join();
	EXPECT_TRUE(eventually([&] { return acquired(); }));
	writer.join();
}

TEST_F(RWSpinLockTest, ReadersShareTheLock)
{
	_lock.readLock();
	// Would spin forever if readers excluded each other.
	std::thread reader = readerThatRecords();
	EXPECT_TRUE(eventually([&] { return acquired(); }));
	reader.join();
	_lock.readUnlock();

	// Free again: a writer gets in at once.
	_lock.writeLock();
	_lock.writeUnlock();
}

TEST_F(RWSpinLockTest, StandardNamesAreTheWriterSide)
{
	_lock.lock();
	std::thread reader = readerThatRecords();
	letWaiterTry();
	EXPECT_FALSE(acquired());
	_lock.unlock();
	EXPECT_TRUE(eventually([&] { return acquired(); }));
	reader.join();
}

TEST(RWSpinLockDeathTest, WriteUnlockOfALockNotHeldByAWriterIsAnInvariantFailure)
{
	// The threadsafe style runs the death test in a freshly started process instead of carrying on
	// from a bare fork.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
		{
			RWSpinLock lock;
			lock.readLock();
			lock.writeUnlock();
		},
		"successful");
}

// Readers and writers together: writers update two fields that readers must
// always see equal, and no reader is ever inside with a writer.
class RWSpinLockStressTest : public testing::TestWithParam<int> {
};

TEST_P(RWSpinLockStressTest, ReadersNeverSeeAWriterInside)
{
	const int threads = GetParam();
	const int iterations = 4000;
	RWSpinLock lock;
	uint64_t first = 0, second = 0;
	std::atomic<int> writersInside(0);
	std::atomic<int> readersInside(0);
	std::atomic<int> violations(0);

	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		const bool writer = (t % 2 == 0);
		// writer is copied because it ends with each pass of the loop; what is taken by reference
		// lives until the joins.
		workers.emplace_back([&, writer] {
			for (int i = 0; i < iterations; i++) {
				if (writer) {
					lock.writeLock();
					// fetch_add returns the count before this writer, so anything but 0 means
					// another was inside. The counters are relaxed: the order that shows a new
					// holder its predecessor's decrement has to come from the lock itself.
					if (writersInside.fetch_add(1, std::memory_order_relaxed) != 0
						|| readersInside.load(std::memory_order_relaxed) != 0)
						violations.fetch_add(1, std::memory_order_relaxed);
					first++;
					// Keeps the compiler from moving the two increments across each other, without
					// a CPU fence, so that a reader let in between them could find the fields
					// unequal.
					std::atomic_signal_fence(std::memory_order_seq_cst);
					second++;
					writersInside.fetch_sub(1, std::memory_order_relaxed);
					lock.writeUnlock();
				} else {
					lock.readLock();
					readersInside.fetch_add(1, std::memory_order_relaxed);
					if (writersInside.load(std::memory_order_relaxed) != 0 || first != second)
						violations.fetch_add(1, std::memory_order_relaxed);
					readersInside.fetch_sub(1, std::memory_order_relaxed);
					lock.readUnlock();
				}
			}
		});
	}
	for (std::thread &worker : workers)
		worker.join();

	// Even-numbered threads write, which is half of them rounded up: 1 thread gives 1 writer, 8
	// give 4 and so 16000 increments.
	const int writers = (threads + 1) / 2;
	EXPECT_EQ(first, uint64_t(writers) * iterations);
	EXPECT_EQ(second, first);
	EXPECT_EQ(violations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, RWSpinLockStressTest, testing::Values(1, 2, 4, 8));
