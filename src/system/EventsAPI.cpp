#include <cassert>
#include <cstdint>
#include <limits>

#include "EventsAPI.hpp"
#include "RuntimeState.hpp"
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
	if (__builtin_expect(task == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_increase_current_task_event_counter");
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

	// The counter never holds more than its int's range, so a larger
	// decrement takes it below zero.
	if (__builtin_expect(decrement > (unsigned int) std::numeric_limits<int32_t>::max(), 0))
		task->failEventCounterBelowZero();

	// Exactly one caller sees the countdown reach zero; below zero is fatal
	// there.
	if (!task->decreaseReleaseCount((int) decrement))
		return;

	// Zero while the body still runs: the program took away the body's own
	// unit too, so the task would be released under its own feet.  Once
	// the body has ended its worker has unbound itself before giving the
	// unit back (markAsFinished), so a thread seen here means misuse.
	if (__builtin_expect(task->getThread() != nullptr, 0))
		task->failEventCounterBelowZero();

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
	if (__builtin_expect(event_counter == nullptr, 0))
		FatalErrorHandler::fail("kordo_decrease_task_event_counter called with a null event_counter");
	// Any thread may fulfil events, but the release needs the runtime up.
	RuntimeState::checkUsable("kordo_decrease_task_event_counter");
	EventsAPI::decreaseTaskEvents((Task *) event_counter, decrement);
}

} // extern "C"
