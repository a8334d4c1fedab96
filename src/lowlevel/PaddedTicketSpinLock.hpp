#ifndef KORDO_PADDED_TICKET_SPIN_LOCK_HPP
#define KORDO_PADDED_TICKET_SPIN_LOCK_HPP

#include <cstddef>

#include "TicketSpinLock.hpp"

//! A TicketSpinLock with L - sizeof(TicketSpinLock) bytes of filler on each
//! side, so that the two counters are kept apart from neighbouring objects.
template <typename TICKET_T = int, size_t L = 64>
class PaddedTicketSpinLock {
public:
	typedef TicketSpinLock<TICKET_T> inner_type_t;

private:
	static_assert(L > sizeof(inner_type_t), "the line must be larger than the lock");
	static constexpr size_t PaddingSize = L - sizeof(inner_type_t);

	//! Never read or written: keeps neighbours off the lock's line.
	char _frontPadding[PaddingSize];
	inner_type_t _lock;
	char _backPadding[PaddingSize];

public:
	constexpr PaddedTicketSpinLock() : _frontPadding{}, _lock(), _backPadding{}
	{
	}

	PaddedTicketSpinLock(const PaddedTicketSpinLock &) = delete;
	PaddedTicketSpinLock &operator=(const PaddedTicketSpinLock &) = delete;

	//! Takes a ticket and blocks, spinning, until it is served (FIFO).
	inline void lock()
	{
		_lock.lock();
	}

	//! Serves the next ticket; only the holder calls it.
	inline void unlock()
	{
		_lock.unlock();
	}

	inline inner_type_t &getTicketLock()
	{
		return _lock;
	}
};

#endif // KORDO_PADDED_TICKET_SPIN_LOCK_HPP
