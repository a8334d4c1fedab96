#ifndef KORDO_TESTS_LOCK_INSPECTOR_HPP
#define KORDO_TESTS_LOCK_INSPECTOR_HPP

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"

//! The ticket locks' friend in tests: how many tickets have been handed out,
//! so that a test can start waiters in a known ticket order.
class LockInspector {
public:
	template <typename TICKET_T>
	static TICKET_T ticketsTaken(TicketSpinLock<TICKET_T> &lock)
	{
		return lock._nextFreeTicket.load(std::memory_order_seq_cst);
	}

	static uint64_t ticketsTaken(TicketArraySpinLock &lock)
	{
		return lock._head.load(std::memory_order_seq_cst);
	}

	static const void *slotAddress(TicketArraySpinLock &lock, size_t slot)
	{
		return &lock._buffer[slot];
	}

	static size_t slotCount(TicketArraySpinLock &lock)
	{
		return lock._size;
	}
};

//! Polls until the predicate holds; false if it still does not after the
//! timeout (a generous one: only a broken lock should ever reach it).
template <typename PREDICATE>
bool eventually(PREDICATE predicate, std::chrono::seconds timeout = std::chrono::seconds(30))
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!predicate()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

#endif // KORDO_TESTS_LOCK_INSPECTOR_HPP
