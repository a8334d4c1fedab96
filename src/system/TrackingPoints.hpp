#ifndef KORDO_TRACKING_POINTS_HPP
#define KORDO_TRACKING_POINTS_HPP

#include <cassert>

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
#include "hardware/places/CPU.hpp"
#include "tasks/Task.hpp"

// Stand-in until monitoring and the hardware counters land: each tracking
// point reduces to its instrumentation hooks, in the order the real one
// calls them, with the calling thread's current context.  Where the real one
// would first update counters and afterwards notify monitoring, nothing
// happens.
namespace TrackingPoints {
	//! The CPU starts (or resumes) running tasks.
	inline void cpuBecomesActive(CPU *cpu)
	{
		assert(cpu != nullptr);
		Instrument::resumedComputePlace(*cpu);
	}

	//! The CPU stops running tasks; thread is the worker that leaves it.
	inline void cpuBecomesIdle(CPU *cpu, WorkerThread *thread)
	{
		assert(cpu != nullptr);
		assert(thread != nullptr);
		(void) thread;
		Instrument::suspendingComputePlace(*cpu);
	}

	//! A new worker starts on its CPU.
	inline void threadInitialized(WorkerThread *thread, CPU *cpu)
	{
		assert(thread != nullptr);
		assert(cpu != nullptr);
		Instrument::createdThread(thread->getInstrumentationId(), cpu->getInstrumentationId());
	}

	//! The worker gives up its CPU and parks.
	inline void threadWillSuspend(WorkerThread *thread, CPU *cpu)
	{
		assert(thread != nullptr);
		assert(cpu != nullptr);
		Instrument::threadWillSuspend(thread->getInstrumentationId(), cpu->getInstrumentationId(), true);
	}

	//! The calling worker leaves its loop for good.
	inline void threadWillShutdown()
	{
		Instrument::threadWillShutdown();
	}

	//! First step of creation; returns the new task's identifier.
	inline Instrument::task_id_t enterCreateTask(
		Task *creator,
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *invocationInfo,
		size_t flags,
		bool fromUserCode
	) {
		bool taskRuntimeTransition = fromUserCode && (creator != nullptr);
		return Instrument::enterCreateTask(taskInfo, invocationInfo, flags, taskRuntimeTransition,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitCreateTask(Task *creator, bool fromUserCode)
	{
		bool taskRuntimeTransition = fromUserCode && (creator != nullptr);
		Instrument::exitCreateTask(taskRuntimeTransition);
	}

	inline void enterSubmitTask(Task *creator, Task *task, bool fromUserCode)
	{
		assert(task != nullptr);
		bool taskRuntimeTransition = fromUserCode && (creator != nullptr);
		Instrument::enterSubmitTask(taskRuntimeTransition);
		Instrument::createdTask(task, task->getInstrumentationTaskId(),
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	//! Takes the submitted task's identifier, not the task: by now the task
	//! may have run and been disposed of on another thread.
	inline void exitSubmitTask(Task *creator, const Instrument::task_id_t &taskId, bool fromUserCode)
	{
		bool taskRuntimeTransition = fromUserCode && (creator != nullptr);
		Instrument::exitSubmitTask(taskId, taskRuntimeTransition,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	//! The task's accesses are about to be registered.
	inline void taskIsPending(Task *task)
	{
		assert(task != nullptr);
		Instrument::taskIsPending(task->getInstrumentationTaskId(),
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void enterAddReadyTask(Task *task)
	{
		assert(task != nullptr);
		Instrument::enterAddReadyTask();
		Instrument::taskIsReady(task->getInstrumentationTaskId(),
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitAddReadyTask()
	{
		Instrument::exitAddReadyTask();
	}

	//! task runs its ready if(0) child inline.
	inline void enterExecuteInline(Task *task, Task *if0Task)
	{
		assert(task != nullptr);
		assert(if0Task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::enterTaskWait(task->getInstrumentationTaskId(),
			if0Task->getTaskInvokationInfo()->invocation_source,
			if0Task->getInstrumentationTaskId(), false, context);
		if (if0Task->hasCode())
			Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::in_taskwait_blocking_reason, context);
	}

	//! Takes whether the if(0) child had a body, not the child: it has been
	//! disposed of by now.
	inline void exitExecuteInline(Task *task, bool if0TaskHasCode)
	{
		assert(task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		if (if0TaskHasCode)
			Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, context);
		Instrument::exitTaskWait(task->getInstrumentationTaskId(), false, context);
	}

	//! task gives up its CPU until its if(0) child has run elsewhere.
	inline void enterWaitForIf0Task(Task *task, Task *if0Task, WorkerThread *thread, CPU *cpu)
	{
		assert(task != nullptr);
		assert(if0Task != nullptr);
		assert(thread != nullptr);
		assert(cpu != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::enterTaskWait(task->getInstrumentationTaskId(),
			if0Task->getTaskInvokationInfo()->invocation_source,
			if0Task->getInstrumentationTaskId(), false, context);
		Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::in_taskwait_blocking_reason, context);
		Instrument::threadWillSuspend(thread->getInstrumentationId(), cpu->getInstrumentationId(), true);
	}

	inline void exitWaitForIf0Task(Task *task)
	{
		assert(task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, context);
		Instrument::exitTaskWait(task->getInstrumentationTaskId(), false, context);
	}

	//! The task's body is about to run.
	inline void taskIsExecuting(Task *task)
	{
		assert(task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::startTask(task->getInstrumentationTaskId(), context);
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), false, context);
	}

	//! The task's body returned (or it had none).
	inline void taskCompletedUserCode(Task *task)
	{
		assert(task != nullptr);
		if (task->hasCode()) {
			Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
			Instrument::taskIsZombie(task->getInstrumentationTaskId(), context);
			Instrument::endTask(task->getInstrumentationTaskId(), context);
		}
	}

	//! The task and all its children have finished; only monitoring hears
	//! of it.
	inline void taskFinished(Task *task)
	{
		assert(task != nullptr);
		(void) task;
	}
	//! The current task blocks on request until somebody unblocks it.
	inline void enterBlockCurrentTask(Task *task, bool fromUserCode)
	{
		assert(task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::enterBlockCurrentTask(task->getInstrumentationTaskId(), fromUserCode, context);
		Instrument::taskIsBlocked(task->getInstrumentationTaskId(), Instrument::user_requested_blocking_reason, context);
	}

	inline void exitBlockCurrentTask(Task *task, bool fromUserCode)
	{
		assert(task != nullptr);
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::taskIsExecuting(task->getInstrumentationTaskId(), true, context);
		Instrument::exitBlockCurrentTask(task->getInstrumentationTaskId(), fromUserCode, context);
	}

	//! task is made ready again; currentTask is the caller's task, or null.
	inline void enterUnblockTask(const Task *task, Task *currentTask, bool fromUserCode)
	{
		assert(task != nullptr);
		bool taskRuntimeTransition = fromUserCode && (currentTask != nullptr);
		Instrument::enterUnblockTask(task->getInstrumentationTaskId(), taskRuntimeTransition,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	//! Takes the identifier: the task may already run elsewhere.
	inline void exitUnblockTask(const Instrument::task_id_t &taskId, Task *currentTask, bool fromUserCode)
	{
		bool taskRuntimeTransition = fromUserCode && (currentTask != nullptr);
		Instrument::exitUnblockTask(taskId, taskRuntimeTransition,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void enterWaitFor(Task *task)
	{
		assert(task != nullptr);
		Instrument::enterWaitFor(task->getInstrumentationTaskId(), Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitWaitFor(Task *task)
	{
		assert(task != nullptr);
		Instrument::exitWaitFor(task->getInstrumentationTaskId(), Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void enterTaskWait(Task *task, const char *invocationSource, bool fromUserCode)
	{
		assert(task != nullptr);
		Instrument::enterTaskWait(task->getInstrumentationTaskId(), invocationSource, Instrument::task_id_t(),
			fromUserCode, Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitTaskWait(Task *task, bool fromUserCode)
	{
		assert(task != nullptr);
		Instrument::exitTaskWait(task->getInstrumentationTaskId(), fromUserCode,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void enterUserLock(Task *task)
	{
		assert(task != nullptr);
		(void) task;
		Instrument::enterUserMutexLock(Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitUserLock(Task *task)
	{
		assert(task != nullptr);
		(void) task;
		Instrument::exitUserMutexLock(Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void enterUserUnlock(Task *task)
	{
		assert(task != nullptr);
		(void) task;
		Instrument::enterUserMutexUnlock(Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitUserUnlock(Task *task)
	{
		assert(task != nullptr);
		(void) task;
		Instrument::exitUserMutexUnlock(Instrument::ThreadInstrumentationContext::getCurrent());
	}

	//! creator is the caller's task, or null.
	inline void enterSpawnFunction(Task *creator, bool fromUserCode)
	{
		Instrument::enterSpawnFunction(fromUserCode && (creator != nullptr));
	}

	inline void exitSpawnFunction(Task *creator, bool fromUserCode)
	{
		Instrument::exitSpawnFunction(fromUserCode && (creator != nullptr));
	}
}

#endif // KORDO_TRACKING_POINTS_HPP
