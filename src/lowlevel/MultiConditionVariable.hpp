#ifndef KORDO_MULTI_CONDITION_VARIABLE_HPP
#define KORDO_MULTI_CONDITION_VARIABLE_HPP

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <mutex>

//! Parks a fixed number of threads until one release lets all of them go.
//!
//! Protocol: _signaled counts releases not yet consumed, under _mutex.
//! signalAll adds one release per waiter and wakes everybody; each waiter
//! sleeps until a release is available and takes one.
//!
//! No lost wake-up: the count is tested and changed only under _mutex and a
//! waiter tests it before sleeping, so a waiter that arrives after signalAll
//! finds its release and passes without blocking.  The notification is issued
//! with _mutex held, so the last waiter cannot leave, and destroy the object,
//! while signalAll still uses the condition variable.
//!
//! Meant for one release: signalAll once, then each of the waiters passes
//! exactly once.  A second signalAll before every release was consumed is an
//! assertion failure.  Not copyable.
class MultiConditionVariable {
	//! Number of threads that will wait; fixed at construction.
	const size_t _waiters;

	//! Releases not yet consumed; protected by _mutex.
	size_t _signaled;

	//! Protects _signaled.
	std::mutex _mutex;

	//! Where the waiters sleep.
	std::condition_variable _condVar;

public:
	MultiConditionVariable(size_t waiters) : _waiters(waiters), _signaled(0), _mutex(), _condVar()
	{
	}

	MultiConditionVariable(const MultiConditionVariable &) = delete;
	MultiConditionVariable &operator=(const MultiConditionVariable &) = delete;

	//! Blocks the calling thread until a release is available, then consumes
	//! one.  Any thread may call it.
	inline void wait()
	{
		std::unique_lock<std::mutex> guard(_mutex);
		while (_signaled == 0)
			_condVar.wait(guard);
		_signaled--;
	}

	//! Makes one release available per waiter and wakes every waiter.  Any
	//! thread may call it, also before the waiters arrive.
	inline void signalAll()
	{
		std::lock_guard<std::mutex> guard(_mutex);
		assert(_signaled == 0 && "_signaled == 0");
		_signaled += _waiters;
		_condVar.notify_all();
	}
};

#endif // KORDO_MULTI_CONDITION_VARIABLE_HPP
