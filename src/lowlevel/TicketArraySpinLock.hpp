#ifndef KORDO_TICKET_ARRAY_SPIN_LOCK_HPP
#define KORDO_TICKET_ARRAY_SPIN_LOCK_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Padded.hpp"
#include "SpinWait.hpp"
#include "ThreadSanitizer.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

//! Array-based queue lock: first come, first served, each waiter polling its
//! own cache line.
//!
//! A locker takes ticket t from the _head dispenser and waits until slot
//! t % _size holds t.  The holder of ticket t releases by writing t + 1 into
//! slot (t + 1) % _size, a line that only the next waiter polls.  All slots
//! start at 0, so ticket 0 enters at once.  _next, the last ticket released,
//! is touched only by the holder: the lock's own acquire/release orders it
//! between holders.  With more than _size waiters, waiters share slots but
//! each waits for its own 64-bit value, which cannot come round again, so
//! nobody enters out of turn.
class alignas(128) TicketArraySpinLock {
	typedef Padded<std::atomic<uint64_t>, 64> slot_t;
	static_assert(sizeof(slot_t) == 64, "each slot must fill exactly one line");
	static_assert(std::atomic<uint64_t>::is_always_lock_free, "the lock must never enter the kernel");

	//! _size slots, each holding the ticket that may enter next through it.
	//! Written by the releasing holder, polled by the waiter of that slot.
	alignas(64) slot_t *_buffer;
	//! Number of slots, fixed at construction.
	const uint64_t _size;
	//! Ticket dispenser, incremented by every locker.
	alignas(128) std::atomic<uint64_t> _head;
	//! The last ticket released; only the holder reads or writes it.
	alignas(128) uint64_t _next;

	//! The slot of the holder's ticket, stored by each new holder: unlock
	//! releases the slot after it without dividing (a library call for a
	//! 64-bit modulo on 32-bit ARM).
	uint64_t _heldSlot;

	//! Lets tests see how many tickets have been handed out.
	friend class LockInspector;

	inline size_t bufferBytes() const
	{
		return static_cast<size_t>(_size) * sizeof(slot_t);
	}

public:
	//! size: number of slots (> 0); the lock is fully fair whatever the size,
	//! and with at most size waiters each polls a different line.
	TicketArraySpinLock(size_t size) : _buffer(nullptr), _size(size), _head(0), _next(0), _heldSlot(0)
	{
		assert(size > 0);
		_buffer = static_cast<slot_t *>(MemoryAllocator::allocAligned(bufferBytes()));
		for (uint64_t i = 0; i < _size; i++)
			new (&_buffer[i]) slot_t(0);
	}

	TicketArraySpinLock(const TicketArraySpinLock &) = delete;
	TicketArraySpinLock &operator=(const TicketArraySpinLock &) = delete;

	//! The lock must be free.
	~TicketArraySpinLock()
	{
		for (uint64_t i = 0; i < _size; i++)
			_buffer[i].~slot_t();
		MemoryAllocator::freeAligned(_buffer, bufferBytes());
	}

	//! Takes a ticket and blocks, spinning on its own slot, until served.
	inline void lock()
	{
		const uint64_t myTicket = _head.fetch_add(1, std::memory_order_seq_cst);
		const uint64_t slotIndex = myTicket % _size;
		slot_t &slot = _buffer[slotIndex];

		// Relaxed: the fence below provides the ordering.
		while (slot.load(std::memory_order_relaxed) != myTicket)
			spinWait();
		spinWaitRelease();

		if constexpr (ThreadSanitizerBuild) {
			// Reads the same value as the loop (nobody writes this slot
			// again before we unlock), with the acquire the fence would give.
			[[maybe_unused]] uint64_t value = slot.load(std::memory_order_acquire);
			assert(value == myTicket);
		} else {
			// Acquire: pairs with the release store of the unlock that
			// served myTicket.
			std::atomic_thread_fence(std::memory_order_acquire);
		}
		_heldSlot = slotIndex;
	}

	//! Serves the next ticket; only the holder calls it.
	inline void unlock()
	{
		const uint64_t next = _next + 1;
		_next = next;
		// Release: publishes the critical section (and _next) to the holder
		// of ticket next, which polls this slot.
		const uint64_t nextSlot = (_heldSlot + 1 == _size) ? 0 : _heldSlot + 1;
		_buffer[nextSlot].store(next, std::memory_order_release);
	}
};

static_assert(alignof(TicketArraySpinLock) == 128, "the lock must own its 128-byte blocks");
static_assert(sizeof(TicketArraySpinLock) == 3 * 128, "buffer, dispenser and release counter each own a 128-byte block");

#endif // KORDO_TICKET_ARRAY_SPIN_LOCK_HPP
