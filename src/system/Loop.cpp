#include <cassert>

#include "TaskAPI.hpp"
#include "kordo/loop.h"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Taskloop.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

extern "C" {

KORDO_EXPORT void kordo_create_loop(
	kordo_task_info_t *task_info,
	kordo_task_invocation_info_t *task_invocation_info,
	const char *,
	size_t args_block_size,
	void **args_block_pointer,
	void **task_pointer,
	size_t flags,
	size_t num_deps,
	size_t lower_bound,
	size_t upper_bound,
	size_t grainsize,
	size_t chunksize
) {
	TaskAPI::checkCreation(task_info, args_block_pointer, task_pointer, flags, "kordo_create_loop");
	// Without it the object would be a plain task, too small for a loop.
	if (!(flags & kordo_taskloop_task))
		FatalErrorHandler::fail("kordo_create_loop called without kordo_taskloop_task in its flags");

	// The iteration count is upper - lower: an inverted range would wrap to
	// an enormous loop.
	if (lower_bound > upper_bound)
		FatalErrorHandler::fail("Task loop lower bound ", lower_bound, " is above its upper bound ", upper_bound);

	// The source declares the accesses of every chunk.
	if (num_deps != (size_t) -1)
		num_deps *= Taskloop::computeNumTasks(upper_bound - lower_bound, grainsize);

	Task *task = AddTask::createTask(task_info, task_invocation_info, *args_block_pointer,
		args_block_size, flags, num_deps, true);
	assert(task != nullptr && "task != nullptr");

	*task_pointer = (void *) task;
	*args_block_pointer = task->getArgsBlock();

	assert(task->isTaskloop() && "task->isTaskloop()");
	Taskloop *taskloop = (Taskloop *) task;
	taskloop->initialize(lower_bound, upper_bound, grainsize, chunksize);
}

}
