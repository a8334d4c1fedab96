#ifndef KORDO_SPIN_LOCK_HPP
#define KORDO_SPIN_LOCK_HPP

#include <atomic>
#include <cassert>

#include "SpinWait.hpp"

//! Test-and-test-and-set lock for short critical sections.
//!
//! A contender performs one compare-and-exchange, and on failure polls the
//! lock word with relaxed loads (each after one spin hint) until it looks
//! free or 1000 reads have passed, then tries the exchange again.  There is
//! no back-off, no sleeping and no fairness.  The constructor is constexpr so
//! that static locks are constant-initialised and usable during the static
//! initialisation of any translation unit.
class SpinLock {
	static_assert(std::atomic<bool>::is_always_lock_free, "the lock must never enter the kernel");
	static constexpr int ReadsBetweenCompareExchange = 1000;

	//! false: free; true: held.  Written by the holder (release) and by
	//! contenders (acquire exchange).
	std::atomic<bool> _lock;

public:
	constexpr SpinLock() : _lock(false)
	{
	}

	SpinLock(const SpinLock &) = delete;
	SpinLock &operator=(const SpinLock &) = delete;

	~SpinLock()
	{
		assert(!_lock.load());
	}

	inline void lock()
	{
		bool expected = false;
		// Acquire: pairs with the release store of unlock.
		while (!_lock.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed)) {
			int countdown = ReadsBetweenCompareExchange;
			do {
				spinWait();
				countdown--;
				// Relaxed: only a hint that the exchange may succeed; the
				// exchange itself provides the ordering.
			} while (_lock.load(std::memory_order_relaxed) && countdown > 0);
			spinWaitRelease();
			expected = false;
		}
	}

	inline bool tryLock()
	{
		bool expected = false;
		// Acquire: pairs with the release store of unlock.
		return _lock.compare_exchange_strong(expected, true, std::memory_order_acquire, std::memory_order_relaxed);
	}

	//! Same as tryLock, for std::unique_lock and friends.
	inline bool try_lock()
	{
		return tryLock();
	}

	inline void unlock()
	{
		// Release: publishes the critical section to the next holder.
		_lock.store(false, std::memory_order_release);
	}
};

#endif // KORDO_SPIN_LOCK_HPP
