#include <cassert>

#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "kordo/final.h"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "monitoring/Monitoring.hpp"
#include "system/RuntimeState.hpp"
#include "TaskAPI.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskInfoManager.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

// Every pointer and flag here comes from the program: a wrong one is a fatal
// error with a message, in every variant.  The checks are branches on
// arguments and on values these functions load anyway; the messages are
// built out of line.

namespace {
	//! The task running on the calling worker, or a fatal error naming
	//! function when the caller runs none.
	inline Task *currentTaskOf(const char *function)
	{
		WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
		Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
		if (__builtin_expect(currentTask == nullptr, 0))
			RuntimeState::failOutsideTask(function);
		assert(currentTask->getThread() == currentThread);
		return currentTask;
	}

}

namespace TaskAPI {
	void failCreation(const kordo_task_info_t *taskInfo, void **argsBlockPointer, void **taskPointer,
		size_t flags, const char *function)
	{
		if (taskInfo == nullptr)
			FatalErrorHandler::fail(function, " called with a null task_info");
		if (argsBlockPointer == nullptr)
			FatalErrorHandler::fail(function, " called with a null args_block_pointer");
		if (taskPointer == nullptr)
			FatalErrorHandler::fail(function, " called with a null task_pointer");
		if (taskInfo->implementations == nullptr)
			FatalErrorHandler::fail(function, " called with a task_info that has no implementations");
		if (taskInfo->implementation_count != 1) {
			FatalErrorHandler::fail(function, " called with a task_info of ", taskInfo->implementation_count,
				" implementations; exactly one is supported");
		}
		if (flags & kordo_taskfor_task)
			FatalErrorHandler::fail("Taskfor no longer supported");
		assert((flags & kordo_preallocated_args_block) && *argsBlockPointer == nullptr);
		FatalErrorHandler::fail(function, " called with kordo_preallocated_args_block and a null arguments block");
	}

	void failDevice(int deviceType, const char *function)
	{
		// Before the start and after the shutdown no device has any.
		if (!RuntimeState::isUp())
			RuntimeState::failNotRunning(function);
		FatalErrorHandler::fail("No hardware associated for task device type ", deviceType);
	}
}

extern "C" {

KORDO_EXPORT void kordo_register_task_info(kordo_task_info_t *task_info)
{
	TaskInfoManager::registerTaskInfo(task_info);
	Monitoring::registerTasktype(task_info);
}

KORDO_EXPORT void kordo_create_task(
	kordo_task_info_t *task_info,
	kordo_task_invocation_info_t *task_invocation_info,
	const char *,
	size_t args_block_size,
	void **args_block_pointer,
	void **task_pointer,
	size_t flags,
	size_t num_deps
) {
	TaskAPI::checkCreation(task_info, args_block_pointer, task_pointer, flags, "kordo_create_task");

	Task *task = AddTask::createTask(task_info, task_invocation_info, *args_block_pointer,
		args_block_size, flags, num_deps, true);
	assert(task != nullptr);

	*task_pointer = (void *) task;
	*args_block_pointer = task->getArgsBlock();
}

KORDO_EXPORT void kordo_submit_task(void *taskHandle)
{
	Task *task = (Task *) taskHandle;
	if (__builtin_expect(task == nullptr, 0))
		FatalErrorHandler::fail("kordo_submit_task called with a null task");

	Task *parent = currentTaskOf("kordo_submit_task");

	// The program's submissions always come from a task, which becomes the
	// parent: a task with one was submitted before.  Seen while the task
	// lives; once it has been disposed of its handle is dangling.
	if (__builtin_expect(task->getParent() != nullptr, 0))
		FatalErrorHandler::fail("Task ", task->getLabel(), " submitted twice");

	AddTask::submitTask(task, parent, true);
}

KORDO_EXPORT int kordo_in_final(void)
{
	return currentTaskOf("kordo_in_final")->isFinal();
}

KORDO_EXPORT int kordo_in_serial_context(void)
{
	Task *currentTask = currentTaskOf("kordo_in_serial_context");
	return currentTask->isFinal() || currentTask->isIf0();
}

}
