#ifndef KORDO_SCHEDULER_HPP
#define KORDO_SCHEDULER_HPP

#include <cassert>
#include <cstddef>

#include "ReadyTaskHint.hpp"
#include "SchedulerInterface.hpp"
#include "kordo/devices.h"

class ComputePlace;
class Task;
class WorkerThread;

//! Every ready task of the runtime passes through here.  A static facade
//! over the installed scheduler object, which is set once during start-up
//! before any worker runs and destroyed at shutdown after every worker is
//! gone; all locking happens inside the synchronised schedulers.
class Scheduler {
	static SchedulerInterface *_instance;

public:
	//! Builds the scheduler object and registers the "scheduler" entry.
	//! After the CPU manager's pre-initialisation, the hardware information
	//! and the NUMA manager; before any worker runs.
	static void initialize();

	//! Destroys the scheduler object; every ready queue must be empty.
	static void shutdown();

	//! Any thread.  computePlace: the host CPU of the thread that made the
	//! task ready, or null for a thread without one.  Returns as soon as the
	//! task sits in an add queue.
	static void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint);

	//! Any thread: a batch of tasks of one device type, one place and hint.
	static void addReadyTasks(kordo_device_t type, Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint);

	//! The compute place's own thread (a worker or an accelerator's service
	//! loop); both non-null.  A task that may run now, after its onready
	//! step, or null.  A task whose onready action made it wait is consumed:
	//! the call asks again, unless fromBusyThread, when it returns null.
	static Task *getReadyTask(ComputePlace *computePlace, WorkerThread *currentThread, bool fromBusyThread = false);

	//! Any thread, lock-free: whether a thread serves the host scheduler now
	//! (false before initialize).
	static inline bool isServingTasks()
	{
		return _instance != nullptr && _instance->isServingTasks();
	}

	//! scheduler.priority.
	static inline bool isPriorityEnabled()
	{
		return SchedulerInterface::isPriorityEnabled();
	}

	//! scheduler.immediate_successor.
	static inline float getImmediateSuccessorAlpha()
	{
		return SchedulerInterface::getImmediateSuccessorAlpha();
	}

	//! The installed object, or null; for tests.
	static inline SchedulerInterface *getInstance()
	{
		return _instance;
	}

	//! Installs another object (or none) in place of initialize; returns
	//! the previous one.  For tests that play the scheduler; single-threaded.
	static inline SchedulerInterface *setInstance(SchedulerInterface *instance)
	{
		SchedulerInterface *previous = _instance;
		_instance = instance;
		return previous;
	}
};

#endif // KORDO_SCHEDULER_HPP
