#ifndef KORDO_TRACKING_POINTS_HPP
#define KORDO_TRACKING_POINTS_HPP

#include <cassert>
#include <cstddef>

#include <InstrumentAddTask.hpp>
#include <InstrumentBlockingAPI.hpp>
#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentScheduler.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentTaskWait.hpp>
#include <InstrumentThreadId.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadManagement.hpp>
#include <InstrumentUserMutex.hpp>

#include "executors/threads/WorkerThread.hpp"
#include "hardware-counters/HardwareCounters.hpp"
#include "hardware/places/CPU.hpp"
#include "monitoring/Monitoring.hpp"
#include "tasks/Task.hpp"

//! The one way from the runtime's core to the hardware counters, the
//! instrumentation hooks and monitoring.  At every point of a task's or a
//! thread's life the core calls one of these, which calls the three in a
//! fixed order: on entering runtime code from a task's own code, the task's
//! counters are read, then monitoring marks the task paused, then the entry
//! hook runs; on leaving back into the task, the runtime's counters are read,
//! then the exit hook runs, and monitoring marks the task executing last.
//! From runtime code only the hook runs.  The exceptions are the points'
//! own: enterWaitFor changes no monitoring status (the task is queued again
//! with its deadline, which marks it ready), enterWaitForIf0Task reads the
//! runtime's counters after its hooks, cpuBecomesIdle tells monitoring
//! before its hooks, and taskCompletedUserCode tells monitoring also of a
//! task without code.
//!
//! Everything is inline: the points sit on every task's path.  With the
//! counters and monitoring off each point is its hooks plus one flag test
//! per facility, inside the facades.
//!
//! HW and Mon are the two static facades, HardwareCounters and Monitoring;
//! tests put recording ones in their place (TrackingPointsOver is the seam,
//! TrackingPoints what the core calls).
template <typename HW, typename Mon>
class TrackingPointsOver {
	//! Whether the call moves between a task's own code and the runtime's:
	//! only when it comes from user code and there is a task whose code made
	//! it (the creator or the current task).  Counters and monitoring see
	//! the task only then, and the hooks get it as the task/runtime
	//! transition.
	static inline bool isTaskRuntimeTransition(bool fromUserCode, const Task *task)
	{
		return fromUserCode && (task != nullptr);
	}

	static inline Instrument::InstrumentationContext context()
	{
		return Instrument::ThreadInstrumentationContext::getCurrent();
	}

public:
	TrackingPointsOver() = delete;

	//! The task's accesses are about to be registered.
	static inline void taskIsPending(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		Instrument::taskIsPending(task->getInstrumentationTaskId(), context());
	}

	//! The task's body is about to run.
	static inline void taskIsExecuting(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateRuntimeCounters();
		const Instrument::InstrumentationContext current = context();
		Instrument::startTask(task->getInstrumentationTaskId(), current);
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), false, current);
		Mon::taskChangedStatus(task, executing_status);
	}

	//! The task's body returned, or it had none: a task without code only
	//! tells monitoring.
	static inline void taskCompletedUserCode(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		const bool hasCode = task->hasCode();
		if (hasCode)
			HW::updateTaskCounters(task);
		Mon::taskChangedStatus(task, paused_status);
		Mon::taskCompletedUserCode(task);
		if (hasCode) {
			const Instrument::InstrumentationContext current = context();
			Instrument::taskIsZombie(task->getInstrumentationTaskId(), current);
			Instrument::endTask(task->getInstrumentationTaskId(), current);
		}
	}

	//! A device's service starts a task on its accelerator.  The service's
	//! thread does not run the body, so no hook or counter hears of it
	//! (the device's own instrumentation traces its work); monitoring times
	//! the task from here to acceleratorTaskCompleted, as it times a host
	//! task's body, and without the pair its instance stays pending.
	static inline void acceleratorTaskIsExecuting(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		Mon::taskChangedStatus(task, executing_status);
	}

	//! Every operation the accelerator queued for the task has completed.
	static inline void acceleratorTaskCompleted(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		Mon::taskChangedStatus(task, paused_status);
		Mon::taskCompletedUserCode(task);
	}

	//! The task and all its children have finished; only monitoring hears
	//! of it.
	static inline void taskFinished(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		Mon::taskFinished(task);
	}

	//! A new worker starts on its CPU, on itself, before the start-up
	//! synchronisation.
	static inline void threadInitialized(WorkerThread *thread, CPU *cpu)
	{
		assert(thread != nullptr && "thread != nullptr");
		assert(cpu != nullptr && "cpu != nullptr");
		Instrument::createdThread(thread->getInstrumentationId(), cpu->getInstrumentationId());
		Instrument::threadHasResumed(thread->getInstrumentationId(), cpu->getInstrumentationId(), false);
		HW::threadInitialized();
	}

	//! The worker gives up its CPU and parks.
	static inline void threadWillSuspend(WorkerThread *thread, CPU *cpu)
	{
		assert(thread != nullptr && "thread != nullptr");
		assert(cpu != nullptr && "cpu != nullptr");
		HW::updateRuntimeCounters();
		Instrument::threadWillSuspend(thread->getInstrumentationId(), cpu->getInstrumentationId(), true);
	}

	//! The calling worker leaves its loop for good.
	static inline void threadWillShutdown()
	{
		HW::updateRuntimeCounters();
		Instrument::threadWillShutdown();
		HW::threadShutdown();
	}

	//! The CPU starts (or resumes) running tasks.
	static inline void cpuBecomesActive(CPU *cpu)
	{
		assert(cpu != nullptr && "cpu != nullptr");
		Instrument::resumedComputePlace(*cpu);
		Mon::cpuBecomesActive(cpu->getIndex());
	}

	//! The CPU stops running tasks; thread is the worker that leaves it and
	//! parks.
	static inline void cpuBecomesIdle(CPU *cpu, WorkerThread *thread)
	{
		assert(cpu != nullptr && "cpu != nullptr");
		assert(thread != nullptr && "thread != nullptr");
		HW::updateRuntimeCounters();
		Mon::cpuBecomesIdle(cpu->getIndex());
		Instrument::threadWillSuspend(thread->getInstrumentationId(), cpu->getInstrumentationId(), true);
		Instrument::suspendingComputePlace(*cpu);
	}

	static inline void enterTaskWait(Task *task, const char *invocationSource, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		const bool transition = isTaskRuntimeTransition(fromUserCode, task);
		if (transition) {
			HW::updateTaskCounters(task);
			Mon::taskChangedStatus(task, paused_status);
		}
		Instrument::enterTaskWait(task->getInstrumentationTaskId(), invocationSource, Instrument::task_id_t(),
			transition, context());
	}

	static inline void exitTaskWait(Task *task, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		if (isTaskRuntimeTransition(fromUserCode, task)) {
			HW::updateRuntimeCounters();
			Instrument::exitTaskWait(task->getInstrumentationTaskId(), true, context());
			Mon::taskChangedStatus(task, executing_status);
		} else {
			Instrument::exitTaskWait(task->getInstrumentationTaskId(), false, context());
		}
	}

	//! task gives up its CPU until its if(0) child has run elsewhere.
	static inline void enterWaitForIf0Task(Task *task, Task *if0Task, WorkerThread *thread, CPU *cpu)
	{
		assert(task != nullptr && "task != nullptr");
		assert(if0Task != nullptr && "if0Task != nullptr");
		assert(thread != nullptr && "thread != nullptr");
		assert(cpu != nullptr && "cpu != nullptr");
		const kordo_task_invocation_info_t *if0TaskInvocation = if0Task->getTaskInvokationInfo();
		assert(if0TaskInvocation != nullptr && "if0TaskInvocation != nullptr");
		const Instrument::InstrumentationContext current = context();
		Instrument::enterTaskWait(task->getInstrumentationTaskId(), if0TaskInvocation->invocation_source,
			if0Task->getInstrumentationTaskId(), false, current);
		Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::in_taskwait_blocking_reason, current);
		HW::updateRuntimeCounters();
		Instrument::threadWillSuspend(thread->getInstrumentationId(), cpu->getInstrumentationId(), true);
	}

	static inline void exitWaitForIf0Task(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		const Instrument::InstrumentationContext current = context();
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, current);
		Instrument::exitTaskWait(task->getInstrumentationTaskId(), false, current);
	}

	//! task runs its ready if(0) child inline.
	static inline void enterExecuteInline(Task *task, Task *if0Task)
	{
		assert(task != nullptr && "task != nullptr");
		assert(if0Task != nullptr && "if0Task != nullptr");
		const kordo_task_invocation_info_t *if0Invocation = if0Task->getTaskInvokationInfo();
		assert(if0Invocation != nullptr && "if0Invocation != nullptr");
		const Instrument::InstrumentationContext current = context();
		Instrument::enterTaskWait(task->getInstrumentationTaskId(), if0Invocation->invocation_source,
			if0Task->getInstrumentationTaskId(), false, current);
		if (if0Task->hasCode())
			Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::in_taskwait_blocking_reason, current);
	}

	//! Takes whether the if(0) child had a body, not the child: it has been
	//! disposed of by now.
	static inline void exitExecuteInline(Task *task, bool if0TaskHasCode)
	{
		assert(task != nullptr && "task != nullptr");
		const Instrument::InstrumentationContext current = context();
		if (if0TaskHasCode)
			Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, current);
		Instrument::exitTaskWait(task->getInstrumentationTaskId(), false, current);
	}

	//! creator is the caller's task, or null.
	static inline void enterSpawnFunction(Task *creator, bool fromUserCode)
	{
		const bool transition = isTaskRuntimeTransition(fromUserCode, creator);
		if (transition) {
			HW::updateTaskCounters(creator);
			Mon::taskChangedStatus(creator, paused_status);
		}
		Instrument::enterSpawnFunction(transition);
	}

	static inline void exitSpawnFunction(Task *creator, bool fromUserCode)
	{
		if (isTaskRuntimeTransition(fromUserCode, creator)) {
			HW::updateRuntimeCounters();
			Instrument::exitSpawnFunction(true);
			Mon::taskChangedStatus(creator, executing_status);
		} else {
			Instrument::exitSpawnFunction(false);
		}
	}

	// The user-mutex points come from the C interface inside a task only.

	static inline void enterUserLock(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateTaskCounters(task);
		Mon::taskChangedStatus(task, paused_status);
		Instrument::enterUserMutexLock(context());
	}

	static inline void exitUserLock(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateRuntimeCounters();
		Instrument::exitUserMutexLock(context());
		Mon::taskChangedStatus(task, executing_status);
	}

	static inline void enterUserUnlock(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateTaskCounters(task);
		Mon::taskChangedStatus(task, paused_status);
		Instrument::enterUserMutexUnlock(context());
	}

	static inline void exitUserUnlock(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateRuntimeCounters();
		Instrument::exitUserMutexUnlock(context());
		Mon::taskChangedStatus(task, executing_status);
	}

	//! The current task blocks on request until somebody unblocks it.
	static inline void enterBlockCurrentTask(Task *task, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		const bool transition = isTaskRuntimeTransition(fromUserCode, task);
		if (transition) {
			HW::updateTaskCounters(task);
			Mon::taskChangedStatus(task, paused_status);
		}
		const Instrument::InstrumentationContext current = context();
		Instrument::enterBlockCurrentTask(task->getInstrumentationTaskId(), transition, current);
		Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::user_requested_blocking_reason, current);
	}

	static inline void exitBlockCurrentTask(Task *task, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, context());
		if (isTaskRuntimeTransition(fromUserCode, task)) {
			HW::updateRuntimeCounters();
			Instrument::exitBlockCurrentTask(task->getInstrumentationTaskId(), true, context());
			Mon::taskChangedStatus(task, executing_status);
		} else {
			Instrument::exitBlockCurrentTask(task->getInstrumentationTaskId(), false, context());
		}
	}

	//! task is made ready again; currentTask is the caller's task, or null.
	static inline void enterUnblockTask(const Task *task, Task *currentTask, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		const bool transition = isTaskRuntimeTransition(fromUserCode, currentTask);
		if (transition) {
			HW::updateTaskCounters(currentTask);
			Mon::taskChangedStatus(currentTask, paused_status);
		}
		Instrument::enterUnblockTask(task->getInstrumentationTaskId(), transition, context());
	}

	//! Takes the unblocked task's identifier: the task may already run
	//! elsewhere.
	static inline void exitUnblockTask(const Instrument::task_id_t &taskId, Task *currentTask, bool fromUserCode)
	{
		if (isTaskRuntimeTransition(fromUserCode, currentTask)) {
			HW::updateRuntimeCounters();
			Instrument::exitUnblockTask(taskId, true, context());
			Mon::taskChangedStatus(currentTask, executing_status);
		} else {
			Instrument::exitUnblockTask(taskId, false, context());
		}
	}

	//! The task pauses until a deadline.  No monitoring status here: it is
	//! queued again with its deadline, and that makes it ready.
	static inline void enterWaitFor(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateTaskCounters(task);
		Instrument::enterWaitFor(task->getInstrumentationTaskId(), context());
	}

	static inline void exitWaitFor(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		HW::updateRuntimeCounters();
		Instrument::exitWaitFor(task->getInstrumentationTaskId(), context());
		Mon::taskChangedStatus(task, executing_status);
	}

	//! Before the task is queued: once queued it may run, end and be
	//! disposed of on another thread.
	static inline void enterAddReadyTask(Task *task)
	{
		assert(task != nullptr && "task != nullptr");
		Instrument::enterAddReadyTask();
		Instrument::taskIsReady(task->getInstrumentationTaskId(), context());
		Mon::taskChangedStatus(task, ready_status);
	}

	static inline void exitAddReadyTask()
	{
		Instrument::exitAddReadyTask();
	}

	//! Before the count tasks are queued together, each made ready in array
	//! order.
	static inline void enterAddReadyTasks(Task *const *tasks, size_t count)
	{
		assert((count == 0 || tasks != nullptr) && "count == 0 || tasks != nullptr");
		Instrument::enterAddReadyTask();
		const Instrument::InstrumentationContext current = context();
		for (size_t i = 0; i < count; i++) {
			Task *task = tasks[i];
			assert(task != nullptr && "task != nullptr");
			Instrument::taskIsReady(task->getInstrumentationTaskId(), current);
			Mon::taskChangedStatus(task, ready_status);
		}
	}

	static inline void exitAddReadyTasks()
	{
		Instrument::exitAddReadyTask();
	}

	//! First step of creation; creator is the caller's task, or null.
	//! Returns the new task's identifier.
	static inline Instrument::task_id_t enterCreateTask(
		Task *creator,
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *invocationInfo,
		size_t flags,
		bool fromUserCode
	) {
		const bool transition = isTaskRuntimeTransition(fromUserCode, creator);
		if (transition) {
			HW::updateTaskCounters(creator);
			Mon::taskChangedStatus(creator, paused_status);
		}
		return Instrument::enterCreateTask(taskInfo, invocationInfo, flags, transition, context());
	}

	static inline void exitCreateTask(Task *creator, bool fromUserCode)
	{
		Instrument::exitCreateTask(isTaskRuntimeTransition(fromUserCode, creator));
	}

	static inline void enterSubmitTask(Task *creator, Task *task, bool fromUserCode)
	{
		assert(task != nullptr && "task != nullptr");
		Instrument::enterSubmitTask(isTaskRuntimeTransition(fromUserCode, creator));
		HW::taskCreated(task, true);
		Mon::taskCreated(task);
		Instrument::createdTask(task, task->getInstrumentationTaskId(), context());
	}

	//! Takes the submitted task's identifier, not the task: by now the task
	//! may have run and been disposed of on another thread.
	static inline void exitSubmitTask(Task *creator, const Instrument::task_id_t &taskId, bool fromUserCode)
	{
		if (isTaskRuntimeTransition(fromUserCode, creator)) {
			HW::updateRuntimeCounters();
			Instrument::exitSubmitTask(taskId, true, context());
			Mon::taskChangedStatus(creator, executing_status);
		} else {
			Instrument::exitSubmitTask(taskId, false, context());
		}
	}
};

typedef TrackingPointsOver<HardwareCounters, Monitoring> TrackingPoints;

#endif // KORDO_TRACKING_POINTS_HPP
