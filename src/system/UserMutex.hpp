#ifndef KORDO_USER_MUTEX_HPP
#define KORDO_USER_MUTEX_HPP

#include <atomic>
#include <cassert>
#include <deque>
#include <mutex>

#include "lowlevel/SpinLock.hpp"

class Task;

// A task-aware mutex: a task that finds it taken is queued and blocks
// without holding its CPU; the holder's unlock hands it straight to the
// first queued task.
//
// Roles: lockers (tryLock on the fast path, lockOrQueue on the slow path)
// and the holder (dequeueOrUnlock).  _userMutex is true while somebody holds
// it, and stays true across a hand-over.  No lost wake-up: a locker queues
// itself only under _blockedTasksLock after one more tryLock there, and the
// holder decides between "free" and "hand over" under the same lock; so
// either the locker sees the mutex free, or the holder sees the locker in the
// queue.  Arrival order: while anybody is queued _userMutex is true, so a
// newcomer's tryLock fails and it queues behind them.
class UserMutex {
	//! True while some task holds the mutex.
	std::atomic<bool> _userMutex;

	//! Guards _blockedTasks and the decision to hand over or free.
	SpinLock _blockedTasksLock;

	//! Tasks waiting for the mutex, first come first served.
	std::deque<Task *> _blockedTasks;

public:
	explicit UserMutex(bool initialState) : _userMutex(initialState), _blockedTasksLock(), _blockedTasks()
	{
	}

	//! Takes the mutex if it is free.
	inline bool tryLock()
	{
		bool expected = false;
		bool successful = _userMutex.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
		assert(expected != successful && "expected != successful");
		return successful;
	}

	//! Takes the mutex if it is free, else queues task for it (false).
	inline bool lockOrQueue(Task *task)
	{
		std::lock_guard<SpinLock> guard(_blockedTasksLock);
		if (tryLock())
			return true;
		_blockedTasks.push_back(task);
		return false;
	}

	//! The holder: the first queued task, which now holds the mutex, or null
	//! when nobody waits and the mutex is free again.  wasLocked becomes
	//! false when the mutex was not held at all (and stays free): nobody is
	//! queued on a free mutex.
	inline Task *dequeueOrUnlock(bool &wasLocked)
	{
		std::lock_guard<SpinLock> guard(_blockedTasksLock);
		if (_blockedTasks.empty()) {
			// The exchange costs what the sequentially consistent store did.
			wasLocked = _userMutex.exchange(false, std::memory_order_seq_cst);
			return nullptr;
		}
		wasLocked = true;
		Task *releasedTask = _blockedTasks.front();
		_blockedTasks.pop_front();
		assert(releasedTask != nullptr && "releasedTask != nullptr");
		return releasedTask;
	}

	//! For tests: whether somebody holds it.
	inline bool isLocked() const
	{
		return _userMutex.load(std::memory_order_seq_cst);
	}
};

#endif // KORDO_USER_MUTEX_HPP
