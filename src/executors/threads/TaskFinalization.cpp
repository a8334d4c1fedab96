#include <cassert>

#include <InstrumentTaskExecution.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "TaskFinalization.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/StreamExecutor.hpp"
#include "tasks/StreamManager.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskBlock.hpp"

void TaskFinalization::taskFinished(Task *task, ComputePlace *computePlace, bool)
{
	assert(task != nullptr);

	// Allocated only when a delayed release happens on the walk.
	CPUDependencyData *hpDependencyData = nullptr;

	bool ready = task->finishChild();
	while (task != nullptr && ready) {
		Task *parent = task->getParent();

		if (task->hasFinished()) {
			TrackingPoints::taskFinished(task);

			if (task->mustDelayRelease()) {
				bool releasable = task->markAllChildrenAsFinished(computePlace);
				// Checked before the task can be disposed of below.
				assert(!task->mustDelayRelease());

				if (releasable) {
					if (hpDependencyData == nullptr)
						hpDependencyData = MemoryAllocator::newObject<CPUDependencyData>();
					DataAccessRegistration::unregisterTaskDataAccesses(task, computePlace, *hpDependencyData, nullptr, true);

					ready = task->finishChild();
					assert(ready);

					if (task->markAsReleased())
						TaskFinalization::disposeTask(task);
				} else {
					// Events of the task are pending: the event path finishes
					// it towards its parent later, so the walk ends here.
					ready = false;
				}
			}
		} else {
			// Still running, and it waited for its children: a taskwait or
			// an if(0) child.
			Scheduler::addReadyTask(task, computePlace, UNBLOCKED_TASK_HINT);
			ready = false;
		}

		if (ready && parent != nullptr)
			ready = parent->finishChild();

		task = parent;
	}

	if (hpDependencyData != nullptr)
		MemoryAllocator::deleteObject(hpDependencyData);
}

void TaskFinalization::disposeTask(Task *task)
{
	bool disposable = true;

	while (task != nullptr && disposable) {
		Task *parent = task->getParent();
		assert(task->hasFinished());

		disposable = task->unlinkFromParent();

		bool isSpawned = task->isSpawned();
		bool isStreamExecutor = task->isStreamExecutor();

		if (task->isDisposable()) {
			Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
			Instrument::destroyTask(task->getInstrumentationTaskId(), context);

			char *disposableBlock;
			size_t disposableBlockSize;
			if (task->hasPreallocatedArgsBlock()) {
				disposableBlock = (char *) task;
				disposableBlockSize = 0;
			} else {
				disposableBlock = (char *) task->getArgsBlock();
				assert(disposableBlock != nullptr);
				disposableBlockSize = (size_t) ((char *) task - disposableBlock);
			}
			disposableBlockSize += TaskBlock::objectSize(task->getFlags());
			disposableBlockSize += TaskBlock::areasSize(task->getDataAccesses().getAdditionalMemorySize(), task->getSymbolsSize());

			Instrument::taskIsBeingDeleted(task->getInstrumentationTaskId(), context);

			kordo_task_info_t *taskInfo = task->getTaskInfo();
			if (taskInfo != nullptr && taskInfo->destroy_args_block != nullptr)
				taskInfo->destroy_args_block(task->getArgsBlock());

			// The function that created the task may complete now.
			StreamFunctionCallback *spawnCallback = task->getParentSpawnCallback();
			if (spawnCallback != nullptr) {
				StreamExecutor *executor = (StreamExecutor *) parent;
				assert(executor != nullptr && "executor != nullptr");
				assert(executor->isStreamExecutor());
				executor->decreaseCallbackParticipants(spawnCallback);
			}

			task->~Task();
			TaskBlock::free(disposableBlock, disposableBlockSize);
		}

		task = parent;

		// Only after the block is freed: shutdown waits for these to reach
		// zero before it tears down the allocator.
		if (isSpawned)
			SpawnFunction::_pendingSpawnedFunctions.fetch_sub(1, std::memory_order_seq_cst);
		else if (isStreamExecutor)
			StreamManager::_activeStreamExecutors.fetch_sub(1, std::memory_order_seq_cst);
	}
}
