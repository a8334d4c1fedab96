#include <cassert>
#include <cstdint>
#include <limits>

#include "EventsAPI.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/TaskFinalization.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "kordo/events.h"
#include "scheduling/Scheduler.hpp"
#include "tasks/Task.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

void EventsAPI::increaseCurrentTaskEvents(unsigned int increment)
{
	if (increment == 0)
		return;

	Task *task = WorkerThread::getCurrentTask();
	assert(task != nullptr && "task != nullptr");
	// Past the counter's range the task would be released with events
	// still pending, or never.
	if (!task->tryIncreaseReleaseCount(increment))
		FatalErrorHandler::fail("The event counter of the current task would exceed ",
			std::numeric_limits<int32_t>::max(), " pending events");
}

bool EventsAPI::tryIncreaseCurrentTaskEvents(uint64_t increment)
{
	Task *task = WorkerThread::getCurrentTask();
	assert(task != nullptr && "task != nullptr");
	return task->tryIncreaseReleaseCount(increment);
}

void EventsAPI::decreaseTaskEvents(Task *task, unsigned int decrement)
{
	if (decrement == 0)
		return;
	assert(task != nullptr && "task != nullptr");

	// Exactly one caller sees the countdown reach zero.
	if (!task->decreaseReleaseCount((int) decrement))
		return;

	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	CPU *cpu = nullptr;
	if (currentThread != nullptr) {
		cpu = currentThread->getComputePlace();
		assert(cpu != nullptr && "cpu != nullptr");
	}

	if (!task->isOnreadyCompleted()) {
		// The events came from the onready action: the task never became
		// ready, and now may.
		task->completeOnready();
		Scheduler::addReadyTask(task, cpu, UNBLOCKED_TASK_HINT);
		return;
	}

	// The body has returned and only the events held the release back.
	if (cpu != nullptr) {
		DataAccessRegistration::unregisterTaskDataAccesses(task, cpu, cpu->getDependencyData(), nullptr, true);
	} else {
		CPUDependencyData localDependencyData;
		DataAccessRegistration::unregisterTaskDataAccesses(task, nullptr, localDependencyData, nullptr, true);
	}

	TaskFinalization::taskFinished(task, cpu, true);
	if (task->markAsReleased())
		TaskFinalization::disposeTask(task);
}

extern "C" {

KORDO_EXPORT void *kordo_get_current_event_counter(void)
{
	return WorkerThread::getCurrentTask();
}

KORDO_EXPORT void kordo_increase_current_task_event_counter(void *, unsigned int increment)
{
	EventsAPI::increaseCurrentTaskEvents(increment);
}

KORDO_EXPORT void kordo_decrease_task_event_counter(void *event_counter, unsigned int decrement)
{
	assert(event_counter != nullptr && "task != nullptr");
	EventsAPI::decreaseTaskEvents((Task *) event_counter, decrement);
}

} // extern "C"
