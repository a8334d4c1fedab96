#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LockInspector.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"
#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"

// The FIFO locks: waiters that took their tickets in a known order are served
// in that order.  The test holds the lock, starts the waiters one at a time
// and lets the next one start only once the previous one has its ticket.

namespace {
	//! A FIFO lock together with a way to read how many tickets it has given.
	class FifoLock {
	public:
		virtual ~FifoLock() = default;
		virtual void lock() = 0;
		virtual void unlock() = 0;
		virtual uint64_t ticketsTaken() = 0;
	};

	template <typename TICKET_T>
	class Ticket : public FifoLock {
		TicketSpinLock<TICKET_T> _lock;

	public:
		void lock() override
		{
			_lock.lock();
		}
		void unlock() override
		{
			_lock.unlock();
		}
		uint64_t ticketsTaken() override
		{
			return LockInspector::ticketsTaken(_lock);
		}
	};

	template <typename TICKET_T>
	class PaddedTicket : public FifoLock {
		PaddedTicketSpinLock<TICKET_T, 64> _lock;

	public:
		void lock() override
		{
			_lock.lock();
		}
		void unlock() override
		{
			_lock.unlock();
		}
		uint64_t ticketsTaken() override
		{
			return LockInspector::ticketsTaken(_lock.getTicketLock());
		}
	};

	class TicketArray : public FifoLock {
		TicketArraySpinLock _lock;

	public:
		TicketArray(size_t size) : _lock(size)
		{
		}
		void lock() override
		{
			_lock.lock();
		}
		void unlock() override
		{
			_lock.unlock();
		}
		uint64_t ticketsTaken() override
		{
			return LockInspector::ticketsTaken(_lock);
		}
	};

	struct FifoCase {
		const char *name;
		std::function<std::unique_ptr<FifoLock>()> make;
		int waiters;
		//! Lock/unlock pairs before the test, to put the tickets near a wrap.
		int warmupPairs;
	};

	std::ostream &operator<<(std::ostream &os, const FifoCase &c)
	{
		return os << c.name;
	}

	template <typename LOCK, typename... ARGS>
	std::function<std::unique_ptr<FifoLock>()> maker(ARGS... args)
	{
		return [=] { return std::unique_ptr<FifoLock>(new LOCK(args...)); };
	}

	std::vector<FifoCase> fifoCases()
	{
		return {
			{"TicketInt", maker<Ticket<int>>(), 6, 0},
			{"Ticket16", maker<Ticket<unsigned short>>(), 6, 0},
			// The queued waiters' tickets cross 65535 -> 0.
			{"Ticket16AcrossWrap", maker<Ticket<unsigned short>>(), 10, 65530},
			{"PaddedTicketInt", maker<PaddedTicket<int>>(), 6, 0},
			{"PaddedTicket16AcrossWrap", maker<PaddedTicket<unsigned short>>(), 10, 65530},
			{"ArraySize1", maker<TicketArray>(size_t(1)), 5, 0},
			{"ArraySizeEqualToContenders", maker<TicketArray>(size_t(5)), 4, 0},
			{"ArrayFewerSlotsThanWaiters", maker<TicketArray>(size_t(2)), 7, 3},
			{"ArrayMoreSlotsThanWaiters", maker<TicketArray>(size_t(8)), 3, 13},
		};
	}

	class FifoLockTest : public testing::TestWithParam<FifoCase> {
	};
}

TEST_P(FifoLockTest, WaitersAreServedInTicketOrder)
{
	const FifoCase &c = GetParam();
	std::unique_ptr<FifoLock> lock = c.make();
	for (int i = 0; i < c.warmupPairs; i++) {
		lock->lock();
		lock->unlock();
	}

	lock->lock();
	const uint64_t taken = lock->ticketsTaken();
	// Protected by the lock.
	std::vector<int> served;
	std::vector<std::thread> waiters;
	for (int w = 0; w < c.waiters; w++) {
		waiters.emplace_back([&, w] {
			lock->lock();
			served.push_back(w);
			lock->unlock();
		});
		// Compared modulo 2^16, the narrowest ticket width: the 16-bit
		// counters wrap, and no case takes that many tickets.
		ASSERT_TRUE(eventually([&] { return ((lock->ticketsTaken() - (taken + w + 1)) & 0xFFFF) == 0; }))
			<< "waiter " << w << " never took its ticket";
	}
	lock->unlock();
	for (std::thread &waiter : waiters)
		waiter.join();

	std::vector<int> expected;
	for (int w = 0; w < c.waiters; w++)
		expected.push_back(w);
	EXPECT_EQ(served, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FifoLockTest, testing::ValuesIn(fifoCases()),
	[](const testing::TestParamInfo<FifoCase> &info) { return std::string(info.param.name); });

TEST(TicketSpinLockTest, SixteenBitTicketsKeepWorkingAfterWrapping)
{
	TicketSpinLock<unsigned short> lock;
	const int pairs = 3 * 65536 + 17;
	for (int i = 0; i < pairs; i++) {
		lock.lock();
		lock.unlock();
	}
	EXPECT_EQ(LockInspector::ticketsTaken(lock), (unsigned short)pairs);

	// Still excludes a second thread after the wrap.
	lock.lock();
	std::atomic<bool> acquired(false);
	std::thread waiter([&] {
		lock.lock();
		acquired.store(true, std::memory_order_release);
		lock.unlock();
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(acquired.load(std::memory_order_acquire));
	lock.unlock();
	waiter.join();
	EXPECT_TRUE(acquired.load(std::memory_order_acquire));
}

TEST(TicketSpinLockDeathTest, DestroyingAHeldLockIsAnInvariantFailure)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
		{
			TicketSpinLock<int> lock;
			lock.lock();
		},
		"_currentTicket == _nextFreeTicket");
}

TEST(TicketArraySpinLockTest, EverySlotOwnsItsOwnCacheLine)
{
	for (size_t size : {size_t(1), size_t(2), size_t(7), size_t(64)}) {
		TicketArraySpinLock lock(size);
		ASSERT_EQ(LockInspector::slotCount(lock), size);
		for (size_t i = 0; i < size; i++) {
			const uintptr_t address = reinterpret_cast<uintptr_t>(LockInspector::slotAddress(lock, i));
			EXPECT_EQ(address % 64, 0u) << "slot " << i << " of " << size;
			EXPECT_EQ(address - reinterpret_cast<uintptr_t>(LockInspector::slotAddress(lock, 0)), i * 64);
		}
	}
}
