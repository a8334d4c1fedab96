#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lowlevel/ConditionVariable.hpp"
#include "lowlevel/MultiConditionVariable.hpp"
#include "support/EmulatedTestBuild.hpp"

namespace {
	// Long enough for a thread that was not going to block to get past its
	// wait; a pass only fails to catch a fault, never reports a false one.
	constexpr std::chrono::milliseconds SettleTime(50);

	// Each round starts a thread, which the emulator makes a matter of
	// milliseconds.
	constexpr int DestructionRounds = EmulatedTestBuild ? 1000 : 5000;

	void spinUntil(const std::atomic<int> &value, int expected)
	{
		while (value.load(std::memory_order_acquire) != expected)
			std::this_thread::yield();
	}
}

TEST(ConditionVariableTest, SignalBeforeWaitIsKeptAndConsumedByOneWait)
{
	ConditionVariable condVar;
	std::atomic<int> passed(0);
	std::atomic<bool> signalled(false);

	std::thread waiter([&]() {
		while (!signalled.load(std::memory_order_acquire))
			std::this_thread::yield();
		condVar.wait(); // the early signal: returns at once
		passed.store(1, std::memory_order_release);
		condVar.wait(); // consumed: must block until the next signal
		passed.store(2, std::memory_order_release);
	});

	condVar.signal();
	signalled.store(true, std::memory_order_release);
	spinUntil(passed, 1);

	std::this_thread::sleep_for(SettleTime);
	EXPECT_EQ(passed.load(std::memory_order_acquire), 1);

	condVar.signal();
	waiter.join();
	EXPECT_EQ(passed.load(std::memory_order_acquire), 2);
}

// The waiter destroys the object as soon as its wait returns, as a local
// variable of a waiting function or a joined thread's object is.  The
// signaller must be done with the object by then; a notification issued after
// the mutex is released races with the destruction.
TEST(ConditionVariableTest, WaiterMayDestroyTheObjectRightAfterItsWait)
{
	for (int round = 0; round < DestructionRounds; ++round) {
		ConditionVariable *condVar = new ConditionVariable();
		std::thread signaller([condVar]() { condVar->signal(); });
		condVar->wait();
		delete condVar;
		signaller.join();
	}
}

TEST(MultiConditionVariableTest, LastWaiterMayDestroyTheObjectRightAfterItsWait)
{
	for (int round = 0; round < DestructionRounds; ++round) {
		MultiConditionVariable *condVar = new MultiConditionVariable(1);
		std::thread signaller([condVar]() { condVar->signalAll(); });
		condVar->wait();
		delete condVar;
		signaller.join();
	}
}

TEST(MultiConditionVariableTest, OneReleaseLetsEveryWaiterPassOnce)
{
	constexpr int Waiters = 3;
	MultiConditionVariable condVar(Waiters);
	std::atomic<int> passed(0);

	std::vector<std::thread> waiters;
	for (int i = 0; i < Waiters; ++i) {
		waiters.emplace_back([&]() {
			condVar.wait();
			passed.fetch_add(1, std::memory_order_acq_rel);
		});
	}

	std::this_thread::sleep_for(SettleTime);
	EXPECT_EQ(passed.load(std::memory_order_acquire), 0);

	condVar.signalAll();
	for (std::thread &waiter : waiters)
		waiter.join();
	EXPECT_EQ(passed.load(std::memory_order_acquire), Waiters);

	// Every release is consumed: one more waiter blocks.
	std::thread extra([&]() {
		condVar.wait();
		passed.fetch_add(1, std::memory_order_acq_rel);
	});
	std::this_thread::sleep_for(SettleTime);
	EXPECT_EQ(passed.load(std::memory_order_acquire), Waiters);

	condVar.signalAll();
	extra.join();
	EXPECT_EQ(passed.load(std::memory_order_acquire), Waiters + 1);
}

TEST(MultiConditionVariableTest, WaitersArrivingAfterTheReleasePassWithoutBlocking)
{
	constexpr int Waiters = 4;
	MultiConditionVariable condVar(Waiters);
	condVar.signalAll();

	std::vector<std::thread> waiters;
	for (int i = 0; i < Waiters; ++i)
		waiters.emplace_back([&]() { condVar.wait(); });
	for (std::thread &waiter : waiters)
		waiter.join();
}

// Misuse is caught by assertions, which only builds without NDEBUG have.
class ConditionVariableMisuseDeathTest : public ::testing::Test {
protected:
	void SetUp() override
	{
#ifdef NDEBUG
		GTEST_SKIP() << "assertions are compiled out of this build";
#endif
		GTEST_FLAG_SET(death_test_style, "threadsafe");
	}
};

TEST_F(ConditionVariableMisuseDeathTest, OwnerSignallingItself)
{
	EXPECT_DEATH({
		ConditionVariable condVar;
		condVar.signal();
		condVar.wait();
		condVar.signal();
	}, "_owner != currentThread");
}

TEST_F(ConditionVariableMisuseDeathTest, TwoSignalsWithoutAWait)
{
	EXPECT_DEATH({
		ConditionVariable condVar;
		condVar.signal();
		condVar.signal();
	}, "_signaled == false");
}

TEST_F(ConditionVariableMisuseDeathTest, SecondWaitingThread)
{
	EXPECT_DEATH({
		ConditionVariable condVar;
		condVar.signal();
		condVar.wait();
		std::thread([&]() { condVar.wait(); }).join();
	}, "_owner == currentThread");
}

TEST_F(ConditionVariableMisuseDeathTest, SecondReleaseBeforeEveryWaiterPassed)
{
	EXPECT_DEATH({
		MultiConditionVariable condVar(2);
		condVar.signalAll();
		condVar.wait();
		condVar.signalAll();
	}, "_signaled == 0");
}
