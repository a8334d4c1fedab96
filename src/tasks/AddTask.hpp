#ifndef KORDO_ADD_TASK_HPP
#define KORDO_ADD_TASK_HPP

#include <cstddef>

#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"

class Task;

// The two steps of making a task, shared by the C interface and the
// runtime's own creators.  Both run on the creating thread.
namespace AddTask {
	//! Allocates and constructs a task in one block; the task has no parent
	//! and nothing registered.  argsBlock is the caller's block with
	//! kordo_preallocated_args_block, else ignored (the task's block is then
	//! inside the allocation: Task::getArgsBlock).  Never returns null.
	Task *createTask(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvocationInfo,
		void *argsBlock,
		size_t argsBlockSize,
		size_t flags,
		size_t numDependencies = 0,
		bool fromUserCode = false);

	//! Links the task under parent (may be null for a top-level task, which
	//! must then be ready and not if(0)), registers its accesses and queues
	//! it when ready.  For an if(0) task, returns after the task ran.  Once
	//! queued the task may run and be disposed of at any moment.  Exactly
	//! once per task.
	void submitTask(Task *task, Task *parent, bool fromUserCode = false);
}

#endif // KORDO_ADD_TASK_HPP
