#include <atomic>
#include <cassert>

#include <InstrumentTaskStatus.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "RuntimeState.hpp"
#include "TaskWait.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "kordo/tasks.h"
#include "lowlevel/ThreadSanitizer.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskBlocking.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	//! Orders the children's writes before what follows.  The countdown
	//! that told us they are done is read or changed with sequentially
	//! consistent operations, which already give the sanitizer (which does
	//! not model fences) the same edge.
	inline void childrenFence()
	{
		if constexpr (!ThreadSanitizerBuild)
			std::atomic_thread_fence(std::memory_order_acquire);
	}
}

void TaskWait::taskWait(const char *invocationSource, bool fromUserCode)
{
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_taskwait");
	assert(currentTask->getThread() == currentThread && "currentTask->getThread() == currentThread");

	TrackingPoints::enterTaskWait(currentTask, invocationSource, fromUserCode);

	if (currentTask->doesNotNeedToBlockForChildren()) {
		// Pairs with the release of the last child's finish: its writes are
		// visible.
		childrenFence();
		TrackingPoints::exitTaskWait(currentTask, fromUserCode);
		return;
	}

	CPU *cpu = currentThread->getComputePlace();
	assert(cpu != nullptr && "cpu != nullptr");
	DataAccessRegistration::handleEnterTaskwait(currentTask, cpu, cpu->getDependencyData());

	bool done = currentTask->markAsBlocked();
	Instrument::task_id_t taskId = currentTask->getInstrumentationTaskId();

	if (!done) {
		Instrument::taskIsBlocked(taskId, Instrument::in_taskwait_blocking_reason,
			Instrument::ThreadInstrumentationContext::getCurrent());
		// The last finishing child queues the task again.
		TaskBlocking::taskBlocks(currentThread, currentTask);
		cpu = currentThread->getComputePlace();
		assert(cpu != nullptr && "cpu != nullptr");
		Instrument::ThreadInstrumentationContext::updateComputePlace(cpu->getInstrumentationId());
	}

	// Pairs with the release of the children's finish: their writes are
	// visible from here on.
	childrenFence();
	assert(currentTask->canBeWokenUp() && "currentTask->canBeWokenUp()");
	currentTask->markAsUnblocked();

	DataAccessRegistration::handleExitTaskwait(currentTask, cpu, cpu->getDependencyData());

	if (!done)
		Instrument::taskIsExecuting(taskId, true, Instrument::ThreadInstrumentationContext::getCurrent());

	TrackingPoints::exitTaskWait(currentTask, fromUserCode);
}

extern "C" KORDO_EXPORT void kordo_taskwait(const char *invocation_source)
{
	TaskWait::taskWait(invocation_source, true);
}
