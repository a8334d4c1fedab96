#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sched.h>

#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "support/Chrono.hpp"
#include "support/EmulatedTestBuild.hpp"
#include "lowlevel/ThreadSanitizer.hpp"
#include "system/UserMutex.hpp"

using namespace RuntimeTest;

namespace {
	size_t processCPUs()
	{
		cpu_set_t set;
		sched_getaffinity(0, sizeof(set), &set);
		return (size_t) CPU_COUNT(&set);
	}

	// The runtime, with real workers, for the length of each test.
	class BlockingTest : public ::testing::Test {
	protected:
		void SetUp() override
		{
			start();
		}

		void TearDown() override
		{
			stop();
		}
	};
}

// More tasks block at once than there are CPUs: each one hands its CPU to
// another worker, so all of them get to block, and an unblock from a thread
// the runtime did not create lets each continue.
TEST_F(BlockingTest, BlockedTasksGiveTheirCPUAway)
{
	const size_t numTasks = 4 * processCPUs() + 3;
	std::vector<std::atomic<void *>> contexts(numTasks);
	std::vector<int> resumed(numTasks, 0);
	std::atomic<size_t> blocked(0);
	const long disposedBefore = disposedTasks.load();

	static TaskType type;
	for (size_t i = 0; i < numTasks; i++) {
		spawn(type, [&, i]() {
			contexts[i].store(kordo_get_current_blocking_context(), std::memory_order_release);
			blocked.fetch_add(1);
			kordo_block_current_task(nullptr);
			resumed[i]++;
		});
	}
	ASSERT_TRUE(waitFor([&]() { return blocked.load() == numTasks; }));
	std::thread unblocker([&]() {
		for (size_t i = 0; i < numTasks; i++)
			kordo_unblock_task(contexts[i].load(std::memory_order_acquire));
	});
	unblocker.join();
	ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == (long) numTasks; }));
	for (size_t i = 0; i < numTasks; i++)
		EXPECT_EQ(resumed[i], 1) << "task " << i;
}

// An unblock that overtakes the block it answers is not lost.
TEST_F(BlockingTest, UnblockBeforeBlock)
{
	constexpr int rounds = 200;
	const long disposedBefore = disposedTasks.load();
	static TaskType type;
	std::atomic<int> passed(0);
	for (int r = 0; r < rounds; r++) {
		spawn(type, [&]() {
			kordo_unblock_task(kordo_get_current_blocking_context());
			kordo_block_current_task(nullptr);
			passed.fetch_add(1);
		});
	}
	ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == rounds; }));
	EXPECT_EQ(passed.load(), rounds);
}

// Timed pauses: 0 returns at once, also outside tasks; a real pause lasts at
// least its deadline and reports no more than really passed.
TEST_F(BlockingTest, WaitFor)
{
	EXPECT_EQ(kordo_wait_for(0), 0u);

	struct Case {
		uint64_t requested;
		uint64_t atLeast;
	};
	const Case cases[] = {{1, 0}, {30, 0}, {1000, 970}, {20000, 19970}};
	for (const Case &c : cases) {
		std::atomic<bool> done(false);
		uint64_t reported = 0;
		uint64_t measured = 0;
		static TaskType type;
		spawn(type, [&]() {
			uint64_t before = Chrono::now<uint64_t>();
			reported = kordo_wait_for(c.requested);
			measured = Chrono::now<uint64_t>() - before;
			done.store(true, std::memory_order_release);
		});
		ASSERT_TRUE(waitFor([&]() { return done.load(std::memory_order_acquire); }));
		EXPECT_GE(reported, c.atLeast) << c.requested;
		EXPECT_LE(reported, measured) << c.requested;
	}
}

// A taskwait returns once every child and grandchild has finished, and sees
// their writes; without children it returns at once.
TEST_F(BlockingTest, TaskwaitSeesChildrenAndGrandchildren)
{
	constexpr int children = 8;
	constexpr int grandchildren = 8;
	std::vector<int> written(children * (grandchildren + 1), 0);
	std::vector<int> seen;
	std::atomic<bool> done(false);

	static TaskType type;
	spawn(type, [&]() {
		// No children yet: the quick path.
		kordo_taskwait("no children");
		for (int c = 0; c < children; c++) {
			spawn(type, [&, c]() {
				for (int g = 0; g < grandchildren; g++) {
					spawn(type, [&, c, g]() {
						std::this_thread::sleep_for(std::chrono::microseconds(200));
						written[c * (grandchildren + 1) + 1 + g] = 1;
					});
				}
				written[c * (grandchildren + 1)] = 1;
			});
		}
		kordo_taskwait("children");
		seen = written;
		// Everything is done: the second wait does not block.
		kordo_taskwait("again");
		done.store(true, std::memory_order_release);
	});
	ASSERT_TRUE(waitFor([&]() { return done.load(std::memory_order_acquire); }));
	EXPECT_EQ(seen, std::vector<int>(written.size(), 1));
}

// External events: the body's return does not release the task (its
// parent's taskwait goes on) until the last event is removed, here from a
// thread the runtime did not create.  Zero changes nothing.
TEST_F(BlockingTest, EventsDelayTheRelease)
{
	EXPECT_EQ(kordo_get_current_event_counter(), nullptr);
	kordo_increase_current_task_event_counter(nullptr, 0);

	std::atomic<void *> counter(nullptr);
	std::atomic<bool> parentDone(false);
	std::atomic<bool> childDisposed(false);
	static TaskType type;
	spawn(type, [&]() {
		spawn(type, [&]() {
			void *self = kordo_get_current_event_counter();
			kordo_increase_current_task_event_counter(self, 2);
			kordo_increase_current_task_event_counter(self, 0);
			counter.store(self, std::memory_order_release);
		}, [&]() { childDisposed.store(true); });
		kordo_taskwait("events");
		parentDone.store(true, std::memory_order_release);
	});

	ASSERT_TRUE(waitFor([&]() { return counter.load(std::memory_order_acquire) != nullptr; }));
	void *events = counter.load();
	std::thread external([&]() {
		kordo_decrease_task_event_counter(events, 0);
		kordo_decrease_task_event_counter(events, 1);
	});
	external.join();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(parentDone.load());
	EXPECT_FALSE(childDisposed.load());

	std::thread last([&]() { kordo_decrease_task_event_counter(events, 1); });
	last.join();
	ASSERT_TRUE(waitFor([&]() { return parentDone.load(std::memory_order_acquire); }));
	ASSERT_TRUE(waitFor([&]() { return childDisposed.load(); }));
}

// Many tasks, more than CPUs, contend for one user mutex: the critical
// sections never overlap, every increment lands, and no waiter is lost.
TEST_F(BlockingTest, UserMutexUnderContention)
{
	const size_t numTasks = 3 * processCPUs() + 2;
	// Nearly every hand-over switches threads, which the sanitizer and the
	// emulator slow down a lot.
	constexpr int iterations = (ThreadSanitizerBuild || EmulatedTestBuild) ? 20 : 300;
	void *handle = nullptr;
	long counter = 0;
	std::atomic<int> inside(0);
	std::atomic<bool> overlap(false);
	std::atomic<long> progress(0);
	const long disposedBefore = disposedTasks.load();

	static TaskType type;
	for (size_t t = 0; t < numTasks; t++) {
		spawn(type, [&]() {
			for (int i = 0; i < iterations; i++) {
				kordo_user_lock(&handle, "contention");
				if (inside.fetch_add(1) != 0)
					overlap.store(true);
				counter++;
				progress.fetch_add(1, std::memory_order_relaxed);
				if (i % 16 == 0)
					std::this_thread::yield();
				inside.fetch_sub(1);
				kordo_user_unlock(&handle);
			}
		});
	}
	ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == (long) numTasks; }))
		<< "disposed " << disposedTasks.load() - disposedBefore << " of " << numTasks
		<< ", critical sections " << progress.load();
	EXPECT_FALSE(overlap.load());
	EXPECT_EQ(counter, (long) numTasks * iterations);
	ASSERT_NE(handle, nullptr);
	EXPECT_FALSE(((UserMutex *) handle)->isLocked());
	// Mutexes live as long as the process; this one's handle goes now.
	delete (UserMutex *) handle;
}

// Waiters receive a held user mutex in the order they queued.
TEST_F(BlockingTest, UserMutexHandsOverInArrivalOrder)
{
	constexpr int waiters = 6;
	void *handle = nullptr;
	std::atomic<bool> held(false);
	std::atomic<bool> release(false);
	std::vector<int> order;
	const long disposedBefore = disposedTasks.load();

	static TaskType type;
	spawn(type, [&]() {
		kordo_user_lock(&handle, "holder");
		held.store(true);
		// Blocks, so that the waiters get CPUs even on one CPU.
		while (!release.load())
			kordo_wait_for(100);
		kordo_user_unlock(&handle);
	});
	ASSERT_TRUE(waitFor([&]() { return held.load(); }));

	// One waiter at a time, each queued before the next one starts.
	for (int w = 0; w < waiters; w++) {
		std::atomic<bool> started(false);
		spawn(type, [&, w]() {
			started.store(true);
			kordo_user_lock(&handle, "waiter");
			order.push_back(w);
			kordo_user_unlock(&handle);
		});
		ASSERT_TRUE(waitFor([&]() { return started.load(); }));
		// Queued: the holder keeps the mutex until released.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	release.store(true);
	ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == waiters + 1; }));
	std::vector<int> expected;
	for (int w = 0; w < waiters; w++)
		expected.push_back(w);
	EXPECT_EQ(order, expected);
	delete (UserMutex *) handle;
}

// The mutex object on its own: first come, first served, and free again
// only when nobody waits; an unlock of a free mutex says so.
TEST(UserMutexTest, QueueAndHandOver)
{
	Task *first = (Task *) 0x100;
	Task *second = (Task *) 0x200;
	bool wasLocked = false;
	UserMutex mutex(false);
	EXPECT_TRUE(mutex.tryLock());
	EXPECT_FALSE(mutex.tryLock());
	EXPECT_FALSE(mutex.lockOrQueue(first));
	EXPECT_FALSE(mutex.lockOrQueue(second));
	EXPECT_EQ(mutex.dequeueOrUnlock(wasLocked), first);
	EXPECT_TRUE(wasLocked);
	EXPECT_TRUE(mutex.isLocked());
	EXPECT_EQ(mutex.dequeueOrUnlock(wasLocked), second);
	EXPECT_TRUE(mutex.isLocked());
	wasLocked = false;
	EXPECT_EQ(mutex.dequeueOrUnlock(wasLocked), nullptr);
	EXPECT_TRUE(wasLocked);
	EXPECT_FALSE(mutex.isLocked());
	EXPECT_EQ(mutex.dequeueOrUnlock(wasLocked), nullptr);
	EXPECT_FALSE(wasLocked);
	EXPECT_FALSE(mutex.isLocked());
	EXPECT_TRUE(mutex.lockOrQueue(first));
	EXPECT_TRUE(mutex.isLocked());
	EXPECT_EQ(mutex.dequeueOrUnlock(wasLocked), nullptr);
	EXPECT_TRUE(wasLocked);
	EXPECT_TRUE(mutex.tryLock());
}
