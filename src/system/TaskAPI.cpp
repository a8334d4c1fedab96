#include <cassert>

#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "kordo/final.h"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "monitoring/Monitoring.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskInfoManager.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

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
	assert(task_info != nullptr);
	assert(task_info->implementation_count == 1);
	assert(args_block_pointer != nullptr);
	assert(task_pointer != nullptr);

	int deviceType = task_info->implementations[0].device_type_id;
	// A type number outside the known range has no hardware either, and
	// must not index the device table.
	if (deviceType < 0 || deviceType >= kordo_device_type_num
		|| !HardwareInfo::canDeviceRunTasks((kordo_device_t) deviceType)) {
		FatalErrorHandler::fail("No hardware associated for task device type ", deviceType);
	}

	Task *task = AddTask::createTask(task_info, task_invocation_info, *args_block_pointer,
		args_block_size, flags, num_deps, true);
	assert(task != nullptr);

	*task_pointer = (void *) task;
	*args_block_pointer = task->getArgsBlock();
}

KORDO_EXPORT void kordo_submit_task(void *taskHandle)
{
	Task *task = (Task *) taskHandle;
	assert(task != nullptr);

	WorkerThread *workerThread = WorkerThread::getCurrentWorkerThread();
	assert(workerThread != nullptr);

	Task *parent = workerThread->getTask();
	assert(parent != nullptr);

	AddTask::submitTask(task, parent, true);
}

KORDO_EXPORT int kordo_in_final(void)
{
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	assert(currentThread != nullptr);

	Task *currentTask = currentThread->getTask();
	assert(currentTask != nullptr);
	assert(currentTask->getThread() == currentThread);

	return currentTask->isFinal();
}

KORDO_EXPORT int kordo_in_serial_context(void)
{
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	assert(currentThread != nullptr);

	Task *currentTask = currentThread->getTask();
	assert(currentTask != nullptr);
	assert(currentTask->getThread() == currentThread);

	return currentTask->isFinal() || currentTask->isIf0();
}

}
