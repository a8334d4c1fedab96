#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lowlevel/DelegationLock.hpp"
#include "lowlevel/SpinLock.hpp"

namespace {
	// The lock hands out task pointers in the runtime; these tests hand out
	// pointers into an array of items, null meaning "nothing for you".
	typedef const int *item_t;

	int SomeItem = 7;

	void waitForFront(DelegationLock<item_t> &lock, uint64_t participant)
	{
		while (lock.empty() || lock.front() != participant)
			std::this_thread::yield();
	}
}

TEST(DelegationLockTest, SingleThreadOwnsAtOnceAndFreesTheLock)
{
	DelegationLock<item_t> lock(4);
	item_t item = &SomeItem;

	ASSERT_TRUE(lock.lockOrDelegate(0, item));
	EXPECT_EQ(item, &SomeItem) << "an owner receives no item";
	EXPECT_TRUE(lock.empty());
	lock.unlock();

	ASSERT_TRUE(lock.tryLock());
	EXPECT_TRUE(lock.empty());
	lock.unlock();

	// Ownership comes back over many laps of the wait queue.
	for (int i = 0; i < 20; ++i) {
		ASSERT_TRUE(lock.lockOrDelegate(i % 4, item));
		lock.unlock();
	}
}

TEST(DelegationLockTest, TryLockFailsWhileOwnedAndDoesNotEnter)
{
	// Two places: the owner and one waiter.  Had the failing tryLock counted
	// itself in, the waiter would exceed the size and end the process.
	DelegationLock<item_t> lock(2);
	item_t item = nullptr;
	ASSERT_TRUE(lock.lockOrDelegate(0, item));

	EXPECT_FALSE(lock.tryLock());

	item_t received = &SomeItem;
	bool becameOwner = true;
	std::thread waiter([&]() { becameOwner = lock.lockOrDelegate(1, received); });
	waitForFront(lock, 1);
	lock.setItem(1, nullptr);
	lock.popFront();
	waiter.join();

	EXPECT_FALSE(becameOwner);
	EXPECT_EQ(received, nullptr) << "a waiter served with null receives null";
	lock.unlock();
}

TEST(DelegationLockTest, OwnerServesFirstWaiterAndPassesTheLockToTheNext)
{
	DelegationLock<item_t> lock(4);
	item_t item = nullptr;
	ASSERT_TRUE(lock.lockOrDelegate(0, item));

	item_t firstItem = nullptr, secondItem = &SomeItem;
	bool firstOwns = true, secondOwns = false;
	std::atomic<bool> secondUnlocked(false);

	std::thread first([&]() { firstOwns = lock.lockOrDelegate(1, firstItem); });
	waitForFront(lock, 1);
	std::thread second([&]() {
		secondOwns = lock.lockOrDelegate(2, secondItem);
		if (secondOwns) {
			lock.unlock();
			secondUnlocked.store(true, std::memory_order_release);
		}
	});

	lock.setItem(1, &SomeItem);
	lock.popFront();
	first.join();
	EXPECT_FALSE(firstOwns);
	EXPECT_EQ(firstItem, &SomeItem);

	// The second waiter stays queued while the owner keeps it there.
	waitForFront(lock, 2);
	EXPECT_EQ(lock.front(), 2u);
	lock.unlock();
	second.join();

	EXPECT_TRUE(secondOwns);
	EXPECT_EQ(secondItem, &SomeItem) << "a new owner finds no item of its own";
	EXPECT_TRUE(secondUnlocked.load(std::memory_order_acquire));
	ASSERT_TRUE(lock.tryLock()) << "the lock is free again";
	lock.unlock();
}

// Waiters queued together are released one at a time, each with the item the
// owner set for the participant that front named at that moment.
TEST(DelegationLockTest, EachReleasedWaiterGetsTheItemSetForTheFront)
{
	constexpr int Waiters = 8;
	DelegationLock<item_t> lock(Waiters + 1);
	item_t item = nullptr;
	ASSERT_TRUE(lock.lockOrDelegate(0, item));

	std::vector<int> positions(Waiters);
	std::vector<item_t> received(Waiters, nullptr);
	std::vector<int> owned(Waiters, 1); // not vector<bool>: written by many threads
	std::vector<std::thread> threads;
	for (int w = 0; w < Waiters; ++w) {
		threads.emplace_back([&, w]() {
			item_t mine = nullptr;
			owned[w] = lock.lockOrDelegate(w + 1, mine);
			received[w] = mine;
		});
	}

	std::vector<bool> served(Waiters, false);
	for (int position = 0; position < Waiters; ++position) {
		while (lock.empty())
			std::this_thread::yield();
		const uint64_t participant = lock.front();
		ASSERT_GE(participant, 1u);
		ASSERT_LE(participant, (uint64_t) Waiters);
		ASSERT_FALSE(served[participant - 1]) << "a released waiter came back to the front";
		served[participant - 1] = true;
		positions[participant - 1] = position;
		lock.setItem(participant, &positions[participant - 1]);
		lock.popFront();
	}
	for (std::thread &thread : threads)
		thread.join();
	lock.unlock();

	for (int w = 0; w < Waiters; ++w) {
		EXPECT_EQ(owned[w], 0) << "waiter " << w;
		EXPECT_EQ(received[w], &positions[w]) << "waiter " << w;
	}
}

// Consumers ask for items with lockOrDelegate; producers queue new items in
// an add queue and, whenever they have queued a batch, try to move the queue
// into the guarded pool with tryLock, as the scheduler's adders do; every
// owner moves it too before serving.  The pool is a plain container that
// only the owner of the moment touches, so a lapse of mutual exclusion or of
// ordering between owners shows as a lost, duplicated or torn item (and as a
// race under ThreadSanitizer).
class DelegationLockStressTest : public ::testing::TestWithParam<int> {
};

TEST_P(DelegationLockStressTest, EveryItemIsReceivedExactlyOnce)
{
	const int consumers = GetParam();
	constexpr int Producers = 2;
	constexpr int Items = 20000;
	constexpr int Batch = 16;

	const int participants = consumers + Producers;
	DelegationLock<item_t> lock(2 * participants);

	std::vector<int> items(Items);
	for (int i = 0; i < Items; ++i)
		items[i] = i;

	SpinLock addQueueLock;
	std::vector<item_t> addQueue;
	std::deque<item_t> pool;
	std::vector<std::atomic<int>> receptions(Items);
	std::atomic<int> received(0);

	// Owner only.
	auto drainAddQueue = [&]() {
		std::lock_guard<SpinLock> guard(addQueueLock);
		pool.insert(pool.end(), addQueue.begin(), addQueue.end());
		addQueue.clear();
	};

	// Owner only.
	auto take = [&]() -> item_t {
		if (pool.empty())
			return nullptr;
		item_t item = pool.front();
		pool.pop_front();
		return item;
	};

	std::vector<std::thread> threads;
	for (int c = 0; c < consumers; ++c) {
		threads.emplace_back([&, c]() {
			while (received.load(std::memory_order_acquire) < Items) {
				item_t item = nullptr;
				if (lock.lockOrDelegate(c, item)) {
					drainAddQueue();
					while (!lock.empty()) {
						const uint64_t waiter = lock.front();
						lock.setItem(waiter, take());
						lock.popFront();
					}
					item = take();
					lock.unlock();
				}
				if (item == nullptr) {
					std::this_thread::yield();
					continue;
				}
				receptions[*item].fetch_add(1, std::memory_order_relaxed);
				received.fetch_add(1, std::memory_order_acq_rel);
			}
		});
	}

	for (int p = 0; p < Producers; ++p) {
		threads.emplace_back([&, p]() {
			for (int i = p; i < Items; i += Producers) {
				{
					std::lock_guard<SpinLock> guard(addQueueLock);
					addQueue.push_back(&items[i]);
				}
				if (i % Batch == p && lock.tryLock()) {
					drainAddQueue();
					lock.unlock();
				}
			}
		});
	}

	for (std::thread &thread : threads)
		thread.join();

	EXPECT_EQ(received.load(), Items);
	EXPECT_TRUE(pool.empty());
	for (int i = 0; i < Items; ++i)
		ASSERT_EQ(receptions[i].load(), 1) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(Consumers, DelegationLockStressTest, ::testing::Values(1, 2, 4, 8),
	[](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "Consumers"; });

// Waiters spin for a while and then sleep until their release.  Owners here
// dawdle for random times on either side of that spin, before serving each
// waiter and before passing the lock on, so that releases land on waiters
// that spin, that are about to sleep and that sleep, both for items and for
// ownership.  A lost wake-up hangs the test (CTest's timeout); a release
// seen twice or not at all shows in the counts.
//
// With a lock of exactly as many slots as threads, each node serves a new
// lap's ticket as soon as its waiter is released: a released waiter that
// clears its sleeping mark races with the next lap's waiter that publishes
// its own on the same node, and must not erase it.
namespace {
	struct SleepCase {
		const char *_label;
		int _threads;
		size_t _slots;
		int _rounds;
		int _maxDelayMicroseconds;
	};

	void dawdle(std::minstd_rand &random, int maxMicroseconds)
	{
		// Half the time no delay at all; otherwise busy for up to the most,
		// without sleeping, so that the owner keeps its CPU.
		if (maxMicroseconds == 0 || random() % 2 == 0)
			return;
		const auto until = std::chrono::steady_clock::now() +
			std::chrono::microseconds(random() % (unsigned) maxMicroseconds);
		while (std::chrono::steady_clock::now() < until)
			spinWait();
	}
}

class DelegationLockSleepStressTest : public ::testing::TestWithParam<SleepCase> {
};

TEST_P(DelegationLockSleepStressTest, EveryWaiterIsReleasedWhetherItSpinsOrSleeps)
{
	const SleepCase &c = GetParam();
	DelegationLock<item_t> lock(c._slots);

	std::vector<int> served(c._threads, 0);
	std::vector<int> owned(c._threads, 0);
	std::atomic<int> handedOut(0);

	std::vector<std::thread> threads;
	for (int t = 0; t < c._threads; ++t) {
		threads.emplace_back([&, t]() {
			std::minstd_rand random(t + 1);
			for (int r = 0; r < c._rounds; ++r) {
				item_t item = nullptr;
				if (!lock.lockOrDelegate(t, item)) {
					ASSERT_EQ(item, &SomeItem) << "a served waiter receives its item";
					served[t]++;
					continue;
				}
				owned[t]++;
				dawdle(random, c._maxDelayMicroseconds);
				while (!lock.empty()) {
					const uint64_t waiter = lock.front();
					ASSERT_LT(waiter, (uint64_t) c._threads);
					dawdle(random, c._maxDelayMicroseconds / 4);
					lock.setItem(waiter, &SomeItem);
					handedOut.fetch_add(1, std::memory_order_relaxed);
					lock.popFront();
				}
				dawdle(random, c._maxDelayMicroseconds);
				lock.unlock();
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();

	int totalServed = 0, totalOwned = 0;
	for (int t = 0; t < c._threads; ++t) {
		totalServed += served[t];
		totalOwned += owned[t];
	}
	EXPECT_EQ(totalServed + totalOwned, c._threads * c._rounds);
	EXPECT_EQ(totalServed, handedOut.load());
	// Owners that dawdle find waiters queued; without delays the threads
	// may as well take turns as owners (as they do under the sanitizer).
	if (c._maxDelayMicroseconds > 0) {
		EXPECT_GT(totalServed, 0);
	}

	// Free, with nobody left inside.
	ASSERT_TRUE(lock.tryLock());
	lock.unlock();
}

INSTANTIATE_TEST_SUITE_P(Releases, DelegationLockSleepStressTest, ::testing::Values(
	SleepCase{"ShortWaitsSpinOnly", 4, 8, 3000, 0},
	SleepCase{"WaitsAroundTheSpin", 4, 8, 1500, 200},
	SleepCase{"LongWaitsSleep", 3, 6, 300, 3000},
	SleepCase{"NodesReusedEveryLap", 4, 4, 1500, 200},
	SleepCase{"MoreThreadsThanCPUsOfALane", 8, 8, 500, 200}),
	[](const ::testing::TestParamInfo<SleepCase> &info) { return std::string(info.param._label); });

TEST(DelegationLockDeathTest, MoreThreadsInsideThanTheSize)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({
		DelegationLock<item_t> lock(1);
		item_t item = nullptr;
		lock.lockOrDelegate(0, item);
		lock.lockOrDelegate(0, item);
	}, "^Error: Exceeded the maximum amount of threads inside the lock\n$");
}

TEST(DelegationLockDeathTest, DestroyingWhileAThreadWaits)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({
		DelegationLock<item_t> *lock = new DelegationLock<item_t>(2);
		item_t item = nullptr;
		lock->lockOrDelegate(0, item);
		std::thread([lock]() {
			item_t mine = nullptr;
			lock->lockOrDelegate(1, mine);
		}).detach();
		waitForFront(*lock, 1);
		delete lock;
	}, "^Error: Destroying a lock with threads inside\n$");
}
