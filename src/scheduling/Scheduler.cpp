/*
 * Passes ready tasks to and from the one scheduler object that initialize creates and shutdown
 * deletes. Calls in between go straight to that object, wrapped in tracking or instrumentation
 * points. Fetching also runs the task's onready step, which may send the task off to wait instead
 * of to the caller.
 */
#include <InstrumentScheduler.hpp>
#include <InstrumentWorkerThread.hpp>

#include "LocalScheduler.hpp"
#include "Scheduler.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "system/RuntimeInfo.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"

SchedulerInterface *Scheduler::_instance = nullptr;

void Scheduler::initialize()
{
	assert(_instance == nullptr);
	_instance = new LocalScheduler();
	RuntimeInfo::addEntry("scheduler", "Scheduler", _instance->getName(), "");
}

void Scheduler::shutdown()
{
	assert(_instance != nullptr);
	delete _instance;
	// Cleared so that isServingTasks stays safe and the runtime can be
	// brought up again in the same process.
	_instance = nullptr;
}

void Scheduler::addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint)
{
	assert(_instance != nullptr);
	assert(computePlace == nullptr || computePlace->getType() == kordo_host_device);

	// The task is reported before it is queued, because another thread may take it and run it as
	// soon as it is in; the exit point therefore gets no task.
	TrackingPoints::enterAddReadyTask(task);
	_instance->addReadyTask(task, computePlace, hint);
	TrackingPoints::exitAddReadyTask();
}

void Scheduler::addReadyTasks(kordo_device_t type, Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint)
{
	assert(_instance != nullptr);

	TrackingPoints::enterAddReadyTasks(tasks, count);
	_instance->addReadyTasks(type, tasks, count, computePlace, hint);
	TrackingPoints::exitAddReadyTasks();
}

Task *Scheduler::getReadyTask(ComputePlace *computePlace, WorkerThread *currentThread, bool fromBusyThread)
{
	assert(_instance != nullptr);
	assert(computePlace != nullptr);
	assert(currentThread != nullptr);

	Task *task;
	while (true) {
		Instrument::enterGetReadyTask();
		task = _instance->getReadyTask(computePlace);
		Instrument::exitGetReadyTask();

		// The null test comes first, so the onready step runs only on a real task.
		if (task == nullptr || task->handleOnready(currentThread))
			break;

		// Its onready action made it wait for events; it comes back through
		// addReadyTask once they complete.
		if (fromBusyThread) {
			// The task now waits for its events and must not reach the caller, who would run it.
			task = nullptr;
			break;
		}
	}

	// Also reached when a busy thread's only task went off to wait, not just when nothing was
	// ready.
	if (task == nullptr)
		Instrument::workerResting();
	return task;
}
