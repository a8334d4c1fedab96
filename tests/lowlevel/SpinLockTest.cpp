/*
 * Runs the same checks on SpinLock and PaddedSpinLock through a typed fixture: taking, refusing,
 * waiting and releasing. Two plain tests follow, one for the wrapper's link to its inner lock and
 * one for destroying a lock that is held. Every typed test leaves its lock free, since the fixture
 * destroys it at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LockInspector.hpp"
#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/SpinLock.hpp"

// SpinLock and its padded wrapper behave the same; each test runs on both.

template <typename LOCK>
class SpinLockTest : public testing::Test {
protected:
	LOCK _lock;
};

typedef testing::Types<SpinLock, PaddedSpinLock<64>> SpinLockTypes;
TYPED_TEST_SUITE(SpinLockTest, SpinLockTypes);

TYPED_TEST(SpinLockTest, TryLockTakesAFreeLockAndFailsOnAHeldOne)
{
	EXPECT_TRUE(this->_lock.tryLock());
	EXPECT_FALSE(this->_lock.tryLock());
	this->_lock.unlock();
	EXPECT_TRUE(this->_lock.tryLock());
	this->_lock.unlock();
}

TYPED_TEST(SpinLockTest, TryLockFromAnotherThreadFailsWithoutWaiting)
{
	this->_lock.lock();
	// Starts true so that a false afterwards can only come from the failed tryLock. The join makes
	// the plain bool readable here.
	bool taken = true;
	// If tryLock waited, this join would never return.
	std::thread other([&] { taken = this->_lock.tryLock(); });
	other.join();
	EXPECT_FALSE(taken);
	this->_lock.unlock();

	std::thread again([&] {
		taken = this->_lock.tryLock();
		if (taken)
			this->_lock.unlock();
	});
	again.join();
	EXPECT_TRUE(taken);
}

TYPED_TEST(SpinLockTest, LockWaitsUntilTheHolderUnlocks)
{
	this->_lock.lock();
	std::atomic<bool> acquired(false);
	std::thread waiter([&] {
		this->_lock.lock();
		acquired.store(true, std::memory_order_release);
		this->_lock.unlock();
	});
	// Gives the waiter time to get in wrongly; if it starts late, the check below still passes.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(acquired.load(std::memory_order_acquire));
	this->_lock.unlock();
	EXPECT_TRUE(eventually([&] { return acquired.load(std::memory_order_acquire); }));
	waiter.join();
}

TYPED_TEST(SpinLockTest, UnlockedLockIsFreeForTheNextLocker)
{
	for (int i = 0; i < 3; i++) {
		this->_lock.lock();
		this->_lock.unlock();
	}
	EXPECT_TRUE(this->_lock.tryLock());
	this->_lock.unlock();
}

TEST(SpinLockTest, PaddedLockForwardsToItsInnerLock)
{
	PaddedSpinLock<64> padded;
	padded.lock();
	// Locked through the wrapper, refused and then released through the inner lock: both must act
	// on the same state.
	EXPECT_FALSE(padded.getSpinLock().tryLock());
	padded.getSpinLock().unlock();
	EXPECT_TRUE(padded.tryLock());
	padded.unlock();
}

TEST(SpinLockDeathTest, DestroyingAHeldLockIsAnInvariantFailure)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The lock is destroyed at the block's closing brace while still held. The expected text is a
	// regular expression, hence the escaped parentheses.
	EXPECT_DEATH(
		{
			SpinLock lock;
			lock.lock();
		},
		"!_lock.load\\(\\)");
}
