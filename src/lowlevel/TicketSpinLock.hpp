#ifndef KORDO_TICKET_SPIN_LOCK_HPP
#define KORDO_TICKET_SPIN_LOCK_HPP

#include <atomic>
#include <cassert>

//! First-come-first-served ticket lock.
//!
//! A locker takes the next free ticket with one atomic increment and waits
//! until the ticket being served equals its own; unlock serves the next
//! ticket.  The lock is free exactly when both counters are equal.  Tickets
//! wrap at the width of TICKET_T; since only equality is tested, wrapping is
//! harmless as long as fewer than 2^width threads wait at once (65536 for the
//! 16-bit instance).  Waiters poll with relaxed reads and confirm with an
//! acquire read every 1000 reads; they issue no spin hint.
template <typename TICKET_T = int>
class TicketSpinLock {
	static_assert(std::atomic<TICKET_T>::is_always_lock_free, "the lock must never enter the kernel");
	static constexpr int ReadsBetweenAcquireChecks = 1000;

	//! The ticket now being served; advanced only by the holder's unlock.
	std::atomic<TICKET_T> _currentTicket;
	//! The next ticket to hand out; advanced by every locker.
	std::atomic<TICKET_T> _nextFreeTicket;

	//! Lets tests see how many tickets have been handed out.
	friend class LockInspector;

public:
	constexpr TicketSpinLock() : _currentTicket(0), _nextFreeTicket(0)
	{
	}

	TicketSpinLock(const TicketSpinLock &) = delete;
	TicketSpinLock &operator=(const TicketSpinLock &) = delete;

	~TicketSpinLock()
	{
		assert(_currentTicket == _nextFreeTicket);
	}

	//! Takes a ticket and blocks, spinning, until it is served.  Waiters are
	//! served in the order they took their tickets.
	inline void lock()
	{
		// Atomic arithmetic wraps, also for a signed TICKET_T.
		const TICKET_T myTicket = _nextFreeTicket.fetch_add(1, std::memory_order_seq_cst);

		// Acquire: pairs with the release increment of the unlock that serves
		// myTicket.
		while (_currentTicket.load(std::memory_order_acquire) != myTicket) {
			int countdown = ReadsBetweenAcquireChecks;
			TICKET_T current;
			do {
				// Relaxed: only decides when to confirm with the acquire read.
				current = _currentTicket.load(std::memory_order_relaxed);
				countdown--;
			} while (current != myTicket && countdown > 0);
		}
	}

	//! Serves the next ticket; only the holder calls it.
	inline void unlock()
	{
		// Release: publishes the critical section to the next ticket's holder.
		_currentTicket.fetch_add(1, std::memory_order_release);
	}
};

#endif // KORDO_TICKET_SPIN_LOCK_HPP
