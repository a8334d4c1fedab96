#ifndef KORDO_CONDITION_VARIABLE_HPP
#define KORDO_CONDITION_VARIABLE_HPP

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>

#include <pthread.h>

//! Parks one thread, its owner, until another thread signals it.
//!
//! Protocol: one pending-signal flag, _signaled, under _mutex.  signal sets
//! it and wakes the owner; wait sleeps until it is set and clears it.  The
//! owner is the first thread that waits and stays the only one that may.
//!
//! No lost wake-up: the flag is tested and changed only under _mutex, and the
//! owner tests it before sleeping with the mutex held, so a signal that comes
//! before the wait leaves the flag set and the wait returns at once; a signal
//! that comes while the owner sleeps finds it inside the condition variable.
//!
//! The notification is issued while _mutex is still held: the owner cannot
//! leave wait, and so cannot destroy the object (a stack-local variable, a
//! thread object that is joined and deleted), while the signaller still uses
//! the condition variable.
//!
//! Not copyable.  Misuse (a second waiting thread, the owner signalling
//! itself, two signals without a wait between them) is an assertion failure.
class ConditionVariable {
	// The platform thread handle, stored as a number so that it fits an atomic.
	static_assert(sizeof(pthread_t) <= sizeof(long), "a thread handle must fit a long");

	//! A signal is pending; protected by _mutex.
	bool _signaled;

	//! Protects _signaled.
	std::mutex _mutex;

	//! Where the owner sleeps.
	std::condition_variable _condVar;

	//! The thread that waits on this object, 0 until its first wait; written
	//! once by that thread, read by the assertions of every caller.
	std::atomic<long> _owner;

	static inline long currentThread()
	{
		return (long) pthread_self();
	}

public:
	ConditionVariable() : _signaled(false), _mutex(), _condVar(), _owner(0)
	{
	}

	ConditionVariable(const ConditionVariable &) = delete;
	ConditionVariable &operator=(const ConditionVariable &) = delete;

	//! Blocks the calling thread until a signal is pending, then consumes it.
	//! Only one thread may ever wait on an object: the first one that does.
	inline void wait()
	{
		const long current = currentThread();
		// Sequentially consistent: only the invariant checks read _owner.
		if (_owner.load(std::memory_order_seq_cst) == 0) {
			long expected = 0;
			const long want = current;
			[[maybe_unused]] bool exchanged =
				_owner.compare_exchange_strong(expected, want, std::memory_order_seq_cst);
			assert(exchanged && "_owner.compare_exchange_strong(expected, want)");
		} else {
			assert(_owner.load(std::memory_order_seq_cst) == current && "_owner == currentThread");
		}

		std::unique_lock<std::mutex> guard(_mutex);
		while (!_signaled)
			_condVar.wait(guard);
		_signaled = false;
	}

	//! Makes a signal pending and wakes the owner.  Any thread but the owner
	//! may call it, before or after the owner starts waiting; there must be no
	//! signal pending already.
	inline void signal()
	{
		assert(_owner.load(std::memory_order_seq_cst) != currentThread() && "_owner != currentThread");

		std::lock_guard<std::mutex> guard(_mutex);
		assert(_signaled == false && "_signaled == false");
		_signaled = true;
		_condVar.notify_one();
	}
};

#endif // KORDO_CONDITION_VARIABLE_HPP
