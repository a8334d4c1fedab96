#ifndef KORDO_PADDED_SPIN_LOCK_HPP
#define KORDO_PADDED_SPIN_LOCK_HPP

#include <cstddef>

#include "SpinLock.hpp"

//! A SpinLock with L - sizeof(SpinLock) bytes of filler on each side.  With
//! the one-byte lock and L = 64 the lock byte shares no L-byte line with any
//! neighbouring object wherever the wrapper is placed, without imposing an
//! alignment on its owner.
template <size_t L = 64>
class PaddedSpinLock {
	static_assert(L > sizeof(SpinLock), "the line must be larger than the lock");
	static constexpr size_t PaddingSize = L - sizeof(SpinLock);

	//! Never read or written: keeps neighbours off the lock's line.
	char _frontPadding[PaddingSize];
	SpinLock _lock;
	char _backPadding[PaddingSize];

public:
	constexpr PaddedSpinLock() : _frontPadding{}, _lock(), _backPadding{}
	{
	}

	PaddedSpinLock(const PaddedSpinLock &) = delete;
	PaddedSpinLock &operator=(const PaddedSpinLock &) = delete;

	//! Blocks, spinning, until the caller holds the lock.
	inline void lock()
	{
		_lock.lock();
	}

	//! One attempt: true if the caller now holds the lock, false (lock
	//! unchanged) if someone else does.
	inline bool tryLock()
	{
		return _lock.tryLock();
	}

	inline bool try_lock()
	{
		return _lock.tryLock();
	}

	//! Releases; only the holder calls it.
	inline void unlock()
	{
		_lock.unlock();
	}

	inline SpinLock &getSpinLock()
	{
		return _lock;
	}
};

#endif // KORDO_PADDED_SPIN_LOCK_HPP
