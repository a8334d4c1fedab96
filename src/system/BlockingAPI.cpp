/*
 * Takes the calling worker's task off its CPU and makes it ready again later, either when another
 * thread asks or when a deadline passes. A plain block leaves the task in no queue, and
 * unblockTask hands it to the scheduler; a timed wait queues the task itself with a deadline
 * before blocking. Both read the worker's CPU again on resuming. The C functions at the end
 * forward to these calls, with the task pointer as the opaque blocking context.
 */
#include <cassert>
#include <chrono>

#include <InstrumentThreadInstrumentationContext.hpp>

#include "BlockingAPI.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "RuntimeState.hpp"
#include "kordo/blocking.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "scheduling/Scheduler.hpp"
#include "support/Chrono.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskBlocking.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	//! Microseconds that blocking and resuming cost; taken off a pause.
	constexpr Task::deadline_t minimumCost = 30;

	inline uint64_t nowUs()
	{
		return Chrono::now<uint64_t, std::chrono::microseconds>();
	}
}

void BlockingAPI::blockCurrentTask(bool fromUserCode)
{
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_block_current_task");

	TrackingPoints::enterBlockCurrentTask(currentTask, fromUserCode);

	// Not queued anywhere: only unblockTask makes it ready again.
	TaskBlocking::taskBlocks(currentThread, currentTask);

	// The task may resume on a different CPU, so the compute place is read only after taskBlocks
	// returns and the instrumentation context is updated to match.
	ComputePlace *computePlace = currentThread->getComputePlace();
	assert(computePlace != nullptr && "computePlace != nullptr");
	Instrument::ThreadInstrumentationContext::updateComputePlace(computePlace->getInstrumentationId());

	TrackingPoints::exitBlockCurrentTask(currentTask, fromUserCode);
}

void BlockingAPI::unblockTask(Task *task, bool fromUserCode)
{
	assert(task != nullptr && "task != nullptr");

	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = nullptr;
	ComputePlace *computePlace = nullptr;
	// A worker passes its CPU to the scheduler even when it runs no task; for other threads both
	// pointers stay null.
	if (currentThread != nullptr) {
		currentTask = currentThread->getTask();
		computePlace = currentThread->getComputePlace();
	} else if (fromUserCode) {
		// A thread of the program's own: the scheduler must still be up.
		RuntimeState::checkUsable("kordo_unblock_task");
	}

	// From the queueing on the task may resume and end on another thread.
	Instrument::task_id_t taskId = task->getInstrumentationTaskId();
	TrackingPoints::enterUnblockTask(task, currentTask, fromUserCode);
	Scheduler::addReadyTask(task, computePlace, UNBLOCKED_TASK_HINT);
	TrackingPoints::exitUnblockTask(taskId, currentTask, fromUserCode);
}

uint64_t BlockingAPI::waitForUs(uint64_t timeUs)
{
	// Zero returns before the task check, so it is accepted outside a task too.
	if (timeUs == 0)
		return 0;

	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_wait_for");
	CPU *cpu = currentThread->getComputePlace();
	assert(cpu != nullptr && "cpu != nullptr");

	TrackingPoints::enterWaitFor(currentTask);

	// A short pause only asks to be queued again at once.
	Task::deadline_t timeout = (timeUs > minimumCost) ? timeUs - minimumCost : 0;
	uint64_t start = nowUs();
	// The deadline must be set before the task is queued. For timeUs 100 and start 1000 it is
	// 1070; for timeUs 20 it is 1000.
	currentTask->setDeadline(start + timeout);

	// The scheduler holds the task back until its deadline has passed.
	Scheduler::addReadyTask(currentTask, cpu, DEADLINE_TASK_HINT);
	TaskBlocking::taskBlocks(currentThread, currentTask);

	cpu = currentThread->getComputePlace();
	assert(cpu != nullptr && "cpu != nullptr");
	Instrument::ThreadInstrumentationContext::updateComputePlace(cpu->getInstrumentationId());
	TrackingPoints::exitWaitFor(currentTask);

	// Includes any delay in getting a CPU back, so the result can exceed timeUs.
	return nowUs() - start;
}

extern "C" {

KORDO_EXPORT void *kordo_get_current_blocking_context(void)
{
	Task *currentTask = WorkerThread::getCurrentTask();
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_get_current_blocking_context");
	return currentTask;
}

// The argument is ignored: the caller's own task blocks, whichever context is passed.
KORDO_EXPORT void kordo_block_current_task(void *)
{
	BlockingAPI::blockCurrentTask(true);
}

KORDO_EXPORT void kordo_unblock_task(void *blocking_context)
{
	// Checked here because the assert in unblockTask disappears when NDEBUG is defined.
	if (__builtin_expect(blocking_context == nullptr, 0))
		FatalErrorHandler::fail("kordo_unblock_task called with a null blocking_context");
	BlockingAPI::unblockTask((Task *) blocking_context, true);
}

KORDO_EXPORT uint64_t kordo_wait_for(uint64_t time_us)
{
	return BlockingAPI::waitForUs(time_us);
}

} // extern "C"
