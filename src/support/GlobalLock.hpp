#ifndef KORDO_GLOBAL_LOCK_HPP
#define KORDO_GLOBAL_LOCK_HPP

#include "lowlevel/SpinLock.hpp"

//! One process-wide spin lock.  It serialises whatever its callers put
//! between lock and unlock; the runtime itself never takes it.  Being
//! constant-initialised, it is usable during any static initialisation.
class GlobalLock {
	//! Protects only what the callers agree on.
	static SpinLock _lock;

public:
	GlobalLock() = delete;

	static inline void lock()
	{
		_lock.lock();
	}

	static inline void unlock()
	{
		_lock.unlock();
	}
};

#endif // KORDO_GLOBAL_LOCK_HPP
