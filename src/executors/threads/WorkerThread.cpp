#include <cassert>

#include "TaskFinalization.hpp"
#include "WorkerThread.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"


// Stand-in for the worker's execution path: bind, run the body, then the
// finishing protocol shared by every path that finishes a task.  No device
// directory, no memory place, no CPU switching.
void WorkerThread::handleTask(CPU *cpu, bool)
{
	assert(cpu != nullptr);
	Task *task = _task;
	assert(task != nullptr);

	task->setThread(this);
	Instrument::ThreadInstrumentationContext instrumentationContext(
		task->getInstrumentationTaskId(), cpu->getInstrumentationId(), Instrument::thread_id_t());

	if (task->hasCode()) {
		TrackingPoints::taskIsExecuting(task);
		task->body(nullptr);
	}
	TrackingPoints::taskCompletedUserCode(task);

	// The task may be disposed of from here on (by this thread or, once a
	// counter says so, by another one).
	if (task->markAsFinished(cpu)) {
		DataAccessRegistration::unregisterTaskDataAccesses(task, cpu, cpu->getDependencyData(), nullptr, false);
		TaskFinalization::taskFinished(task, cpu);
		if (task->markAsReleased())
			TaskFinalization::disposeTask(task);
	}

	_task = nullptr;
}
