/*
 * Creates tasks and submits them for execution, in two separate calls. createTask places the task
 * object and its side areas in one block, together with the arguments unless the caller supplied
 * them, and constructs the task there. submitTask then links it to its parent, registers its data
 * accesses, and either queues it or, for an if(0) task, runs it or waits for it on the calling
 * thread. A task must be fully set up before submission, because afterwards another thread may
 * finish and dispose of it.
 */
#include <cassert>

#include <InstrumentAddTask.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "AddTask.hpp"
#include "If0Task.hpp"
#include "StreamExecutor.hpp"
#include "Task.hpp"
#include "TaskBlock.hpp"
#include "Taskloop.hpp"
#include "Throttle.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"

Task *AddTask::createTask(
	kordo_task_info_t *taskInfo,
	kordo_task_invocation_info_t *taskInvocationInfo,
	void *argsBlock,
	size_t argsBlockSize,
	size_t flags,
	size_t numDependencies,
	bool fromUserCode
) {
	assert(!(flags & kordo_taskfor_task));
	// stream_executor_flag is a bit position and needs the shift, while the kordo_ constants are
	// masks tested directly.
	const bool isStreamExecutor = (flags & (((size_t) 1) << Task::stream_executor_flag));
	assert(!(isStreamExecutor && (flags & kordo_taskloop_task)));

	WorkerThread *workerThread = WorkerThread::getCurrentWorkerThread();
	Task *creator = (workerThread != nullptr) ? workerThread->getTask() : nullptr;

	Instrument::task_id_t taskId = TrackingPoints::enterCreateTask(creator, taskInfo, taskInvocationInfo, flags, fromUserCode);

	if (Throttle::isActive() && creator != nullptr) {
		assert(workerThread != nullptr);
		// Repeats until the throttle lets the creator go on. This happens before the allocation,
		// so a creator held here does not yet own a new block. Threads without a current task are
		// not throttled.
		while (Throttle::engage(creator, workerThread)) {
		}
	}

	// Gives only sizes for now; its address is set once the block exists.
	TaskDataAccessesInfo taskAccessInfo(numDependencies);
	size_t objectSize = TaskBlock::objectSize(flags);
	size_t areasSize = TaskBlock::areasSize(taskAccessInfo.getAllocationSize(), Task::symbolsSize(taskInfo));

	bool preallocated = (flags & kordo_preallocated_args_block);
	size_t roundedArgsBlockSize;
	void *block;
	Task *task;
	if (preallocated) {
		assert(argsBlock != nullptr);
		// The arguments stay in the caller's memory, so the block begins with the task object and
		// this size serves only the instrumentation call.
		roundedArgsBlockSize = argsBlockSize;
		block = TaskBlock::allocate(objectSize + areasSize);
		task = (Task *) block;
	} else {
		TaskBlock::checkArgsBlockSize(argsBlockSize);
		roundedArgsBlockSize = TaskBlock::round(argsBlockSize);
		// Layout: rounded arguments, task object, then the side areas. The arguments start the
		// block, and the task lies roundedArgsBlockSize bytes in: if 100 bytes were rounded to
		// 128, the task would begin at offset 128.
		block = TaskBlock::allocate(roundedArgsBlockSize + objectSize + areasSize);
		argsBlock = block;
		task = (Task *) ((char *) block + roundedArgsBlockSize);
	}

	Instrument::createdArgsBlock(taskId, argsBlock, argsBlockSize, roundedArgsBlockSize,
		Instrument::ThreadInstrumentationContext::getCurrent());

	// The walk over the side areas has to agree with TaskBlock::areasSize in what it counts and
	// how it rounds, or the last area would run past the block.
	char *areas = (char *) task + objectSize;
	taskAccessInfo.setAllocationAddress(areas);
	areas += TaskBlock::round(taskAccessInfo.getAllocationSize());

	// Null marks an area of size zero; the running address would otherwise point at whatever area
	// comes next.
	void *countersAddress = (TaskHardwareCounters::getAllocationSize() > 0) ? areas : nullptr;
	areas += TaskBlock::round(TaskHardwareCounters::getAllocationSize());
	void *statisticsAddress = (Monitoring::getAllocationSize() > 0) ? areas : nullptr;
	areas += TaskBlock::round(Monitoring::getAllocationSize());
	void *symbolsAddress = areas;

	// The class built here must fit objectSize, which was computed from the same flags, so a new
	// task class needs a change in both places.
	if (isStreamExecutor) {
		new (task) StreamExecutor(argsBlock, argsBlockSize, taskInfo, taskInvocationInfo, nullptr, taskId,
			flags, taskAccessInfo, countersAddress, statisticsAddress, symbolsAddress);
	} else if (flags & kordo_taskloop_task) {
		new (task) Taskloop(argsBlock, argsBlockSize, taskInfo, taskInvocationInfo, nullptr, taskId,
			flags, taskAccessInfo, countersAddress, statisticsAddress, symbolsAddress);
	} else {
		new (task) Task(argsBlock, argsBlockSize, taskInfo, taskInvocationInfo, nullptr, taskId,
			flags, taskAccessInfo, countersAddress, statisticsAddress, symbolsAddress);
	}

	TrackingPoints::exitCreateTask(creator, fromUserCode);
	return task;
}

void AddTask::submitTask(Task *task, Task *parent, bool fromUserCode)
{
	assert(task != nullptr);

	WorkerThread *workerThread = WorkerThread::getCurrentWorkerThread();

	// The creator is the task running on this thread and may differ from parent; it is used only
	// for tracking. Both stay null when the caller is not a worker thread.
	Task *creator = nullptr;
	ComputePlace *computePlace = nullptr;
	if (workerThread != nullptr) {
		creator = workerThread->getTask();
		computePlace = workerThread->getComputePlace();
		assert(computePlace != nullptr);
	}

	// Counted in the parent before any access is registered, so the child
	// can never finish before it is counted.
	if (parent != nullptr) {
		task->setParent(parent);
		// A task created by a stream function holds back that function's
		// completion callback until it is disposed of.
		if (parent->isStreamExecutor()) {
			StreamExecutor *executor = (StreamExecutor *) parent;
			StreamFunctionCallback *callback = executor->getCurrentFunctionCallback();
			if (callback != nullptr) {
				task->setParentSpawnCallback(callback);
				// Has to happen before the child can run, or the callback could complete without
				// waiting for it.
				executor->increaseCallbackParticipants(callback);
			}
		}
	}

	TrackingPoints::enterSubmitTask(creator, task, fromUserCode);

	// Settled before the task can reach the scheduler. Instrumentation hears of it only when
	// computePriority returns true.
	if (Scheduler::isPriorityEnabled() && task->computePriority()) {
		Instrument::taskHasNewPriority(task->getInstrumentationTaskId(), task->getPriority(),
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	// Read before the accesses are registered: a task they leave pending can
	// become ready through a predecessor on another thread, run there (which
	// writes its flags) and be disposed of while this thread goes on.
	const Instrument::task_id_t taskId = task->getInstrumentationTaskId();
	const bool executesInDevice = (task->getDeviceType() != kordo_host_device);
	const bool isIf0 = task->isIf0();

	bool ready = true;
	kordo_task_info_t *taskInfo = task->getTaskInfo();
	assert(taskInfo != 0);
	if (taskInfo->register_depinfo != nullptr) {
		// Registration works on the current CPU's dependency data, so a task with register_depinfo
		// can be submitted only from a worker thread. Without that function the task stays ready.
		assert(computePlace != nullptr);
		Instrument::ThreadInstrumentationContext instrumentationContext(taskId);
		// Reported before registration, since afterwards the task may already be running
		// elsewhere.
		TrackingPoints::taskIsPending(task);
		ready = DataAccessRegistration::registerTaskDataAccesses(task, computePlace, computePlace->getDependencyData());
	}

	// A task without a parent must come out of registration ready, and it cannot be if(0), because
	// both If0Task paths work with the parent.
	assert(parent != nullptr || ready);
	assert(parent != nullptr || !isIf0);

	// Needed only for a task about to run inline. If it returns false, the task is neither queued
	// nor run here, and the code below waits for it instead.
	if (ready && isIf0 && !executesInDevice)
		ready = task->handleOnready(workerThread);

	// From here on the task may run, finish and be disposed of on another
	// thread: only an if(0) task, which this thread waits for, is touched.
	if (ready && (!isIf0 || executesInDevice))
		Scheduler::addReadyTask(task, computePlace, (parent != nullptr) ? CHILD_TASK_HINT : NO_HINT);

	// A ready host task was not queued above and runs right here. A device task was queued if
	// ready, and a pending one becomes ready later; in both cases this thread waits.
	if (isIf0) {
		if (ready && !executesInDevice)
			If0Task::executeInline(workerThread, parent, task, computePlace);
		else
			If0Task::waitForIf0Task(workerThread, parent, task, computePlace);
	}

	// Uses the saved id, as the task itself may be gone by now.
	TrackingPoints::exitSubmitTask(creator, taskId, fromUserCode);
}
