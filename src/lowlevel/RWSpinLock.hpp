#ifndef KORDO_RW_SPIN_LOCK_HPP
#define KORDO_RW_SPIN_LOCK_HPP

#include <atomic>
#include <cassert>
#include <cstdint>

#include "SpinWait.hpp"

//! Reader-writer spin lock over one signed word: 0 = free, -1 = held by one
//! writer, n > 0 = held by n readers.
//!
//! A writer waits (relaxed reads) until the word is 0 and exchanges it for
//! -1.  A reader waits until the word is not negative and increments it with
//! an exchange, so it never enters while a writer holds the lock and a writer
//! never enters while any reader does.  Neither side is fair: a steady stream
//! of readers can keep a writer out.  The runtime itself takes it only as a
//! writer.
class RWSpinLock {
	//! The encoded state above; every transition is one exchange or one
	//! decrement by a holder.
	std::atomic<int32_t> _lock;

public:
	constexpr RWSpinLock() : _lock(0)
	{
	}

	RWSpinLock(const RWSpinLock &) = delete;
	RWSpinLock &operator=(const RWSpinLock &) = delete;

	//! Blocks, spinning, until the caller is the only holder.
	inline void writeLock()
	{
		int32_t expected;
		do {
			// Relaxed: only decides when to try the exchange.
			while (_lock.load(std::memory_order_relaxed) != 0) {
			}
			expected = 0;
			// Acquire: pairs with the release of writeUnlock and readUnlock.
		} while (!_lock.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed));
	}

	//! Releases the exclusive hold; only the writer holding it calls it.
	inline void writeUnlock()
	{
		int32_t expected = -1;
		// Release: publishes the writer's section to the next holder.
		[[maybe_unused]] bool successful =
			_lock.compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed);
		assert(successful);
	}

	//! Blocks, spinning, while a writer holds the lock, then holds it shared.
	inline void readLock()
	{
		// Relaxed: only a guess for the exchange, which orders.
		int32_t value = _lock.load(std::memory_order_relaxed);
		while (true) {
			while (value < 0) {
				spinWait();
				value = _lock.load(std::memory_order_relaxed);
			}
			spinWaitRelease();
			// Acquire: pairs with the release of writeUnlock.  On failure
			// value is reloaded.
			if (_lock.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed))
				return;
		}
	}

	//! Releases one shared hold; only a reader holding it calls it.
	inline void readUnlock()
	{
		// Release: the reader's loads happen before a later writer's stores.
		[[maybe_unused]] int32_t previous = _lock.fetch_sub(1, std::memory_order_release);
		assert(previous > 0);
	}

	//! The exclusive side under the standard names, for std::lock_guard.
	inline void lock()
	{
		writeLock();
	}

	inline void unlock()
	{
		writeUnlock();
	}
};

#endif // KORDO_RW_SPIN_LOCK_HPP
