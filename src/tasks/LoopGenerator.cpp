/*
 * Splits a taskloop's range into child executors, one chunk per call: the child is created with
 * its own copy of the arguments, given its bounds and then submitted under the parent.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "AddTask.hpp"
#include "LoopGenerator.hpp"

void LoopGenerator::createTaskloopExecutor(Taskloop *parent, Taskloop::bounds_t &parentBounds, bool fromTaskContext)
{
	assert(parent != nullptr && "parent != nullptr");

	kordo_task_info_t *parentTaskInfo = parent->getTaskInfo();
	kordo_task_invocation_info_t *parentInvocationInfo = parent->getTaskInvokationInfo();
	void *originalArgsBlock = parent->getArgsBlock();
	size_t originalArgsBlockSize = parent->getArgsBlockSize();
	void *argsBlock = nullptr;

	bool preallocatedArgsBlock = parent->hasPreallocatedArgsBlock();
	// A preallocated block must exist before createTask, which takes it from the caller, so the
	// duplication comes first and has to set argsBlock itself.
	if (preallocatedArgsBlock) {
		assert(parentTaskInfo->duplicate_args_block != nullptr && "parentTaskInfo->duplicate_args_block != nullptr");
		parentTaskInfo->duplicate_args_block(originalArgsBlock, &argsBlock);
	}

	Taskloop *taskloop = (Taskloop *) AddTask::createTask(parentTaskInfo, parentInvocationInfo,
		argsBlock, originalArgsBlockSize, parent->getFlags(), parent->getMaxChildDependencies(),
		fromTaskContext);
	assert(taskloop != nullptr && "task != nullptr");
	assert(taskloop->isTaskloop());

	argsBlock = taskloop->getArgsBlock();
	assert(argsBlock != nullptr && "argsBlock != nullptr");

	// Here the block lies inside the child's allocation, so it can be filled only after creation.
	// Without a duplication function the bytes are copied as they are.
	if (!preallocatedArgsBlock) {
		if (parentTaskInfo->duplicate_args_block != nullptr)
			parentTaskInfo->duplicate_args_block(originalArgsBlock, &argsBlock);
		else
			memcpy(argsBlock, originalArgsBlock, originalArgsBlockSize);
	}

	// The last chunk takes the remainder.  Written as a comparison of the
	// remaining count so that lower + grainsize cannot wrap.
	size_t lowerBound = parentBounds.lower_bound;
	// With bounds 10 to 25 and grainsize 10, the first call takes 10 to 20 and the second min(10,
	// 5), so 20 to 25, which leaves parentBounds empty.
	size_t remaining = parentBounds.upper_bound - lowerBound;
	size_t upperBound = lowerBound + std::min(parentBounds.grainsize, remaining);
	parentBounds.lower_bound = upperBound;

	Taskloop::bounds_t &childBounds = taskloop->getBounds();
	childBounds.lower_bound = lowerBound;
	childBounds.upper_bound = upperBound;

	// Arguments and bounds must be complete by now: the child may run and be gone before this
	// returns.
	AddTask::submitTask(taskloop, parent, fromTaskContext);
}
