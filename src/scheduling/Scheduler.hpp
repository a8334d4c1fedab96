#ifndef KORDO_SCHEDULER_HPP
#define KORDO_SCHEDULER_HPP

#include <atomic>
#include <deque>
#include <mutex>

#include "ReadyTaskHint.hpp"
#include "support/config/ConfigVariable.hpp"

class ComputePlace;
class Task;
class WorkerThread;

// Stand-in until the scheduler lands: the front-end's interface over one
// mutex-protected FIFO queue, so that ready tasks can be handed in and taken
// out with the real calls.  Unblocked tasks go to the front, as the real
// ready queues put them; deadlines are not honoured.  The serving flag is
// what the host scheduler's serving flag will be; nothing sets it yet.
class Scheduler {
	static std::atomic<bool> _servingTasks;
	static ConfigVariable<bool> _enablePriority;

	//! Guards _readyTasks.
	static std::mutex _lock;
	static std::deque<Task *> _readyTasks;

public:
	//! Queues a ready task; computePlace is the place of the thread that
	//! made it ready, or null.  Any thread.
	static void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint);

	//! Removes and returns a ready task, or null.  Any thread.
	static Task *getReadyTask(ComputePlace *computePlace, WorkerThread *currentThread = nullptr, bool fromBusyThread = false);

	//! Whether task priorities are computed (scheduler.priority).
	static inline bool isPriorityEnabled()
	{
		return _enablePriority.getValue();
	}

	//! Whether some thread serves the host scheduler's lock right now.
	static inline bool isServingTasks()
	{
		return _servingTasks.load(std::memory_order_acquire);
	}

	//! Stand-in only: what the host scheduler's server sets and clears.
	static inline void setServingTasks(bool serving)
	{
		_servingTasks.store(serving, std::memory_order_release);
	}
};

#endif // KORDO_SCHEDULER_HPP
