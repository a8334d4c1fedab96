#include <cstdint>
#include <limits>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "system/BlockingAPI.hpp"
#include "system/EventsAPI.hpp"
#include "system/RuntimeState.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/Task.hpp"
#include "zolt.h"

#define KORDO_EXPORT __attribute__((visibility("default")))

// The application-level interface: thin adapters that check their
// arguments, report misuse by status code and forward to the runtime.  No
// state of their own.

namespace {
	const char *const errorTexts[ZOLT_ERR_MAX] = {
		"Operation succeeded",
		"Incompatible version",
		"Runtime system not initialized",
		"Invalid parameter",
		"Failed to allocate memory",
		"Must run within a task",
		"Unknown error"
	};

	//! A task's event counter is an int: a larger count would be cut to
	//! its low bits (2^32 to nothing at all, 2^31 to a negative amount)
	//! while the call reports success, so it is refused instead.
	inline bool fitsEventCount(uint64_t count)
	{
		return count <= (uint64_t) std::numeric_limits<int>::max();
	}

	//! The CPU of the calling worker thread, or null for any other thread.
	CPU *currentCPU()
	{
		WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
		if (currentThread == nullptr)
			return nullptr;
		return currentThread->getComputePlace();
	}
}

extern "C" {

KORDO_EXPORT const char *zolt_error_string(int err)
{
	if (err < 0 || err >= ZOLT_ERR_MAX)
		return "Error code not recognized";
	return errorTexts[err];
}

KORDO_EXPORT int zolt_version_check(int major, int minor)
{
	if (major == ZOLT_VERSION_MAJOR && minor <= ZOLT_VERSION_MINOR)
		return ZOLT_SUCCESS;
	return ZOLT_ERR_VERSION;
}

KORDO_EXPORT int zolt_version_get(int *major, int *minor)
{
	if (major == nullptr || minor == nullptr)
		return ZOLT_ERR_PARAMETER;
	*major = ZOLT_VERSION_MAJOR;
	*minor = ZOLT_VERSION_MINOR;
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_self(zolt_task_handle_t *handle)
{
	if (handle == nullptr)
		return ZOLT_ERR_PARAMETER;
	*handle = (zolt_task_handle_t) WorkerThread::getCurrentTask();
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_block(zolt_task_handle_t)
{
	// Blocking needs a task to suspend; answered like the other calls
	// that must run within one.
	if (WorkerThread::getCurrentTask() == nullptr)
		return ZOLT_ERR_OUTSIDE_TASK;
	BlockingAPI::blockCurrentTask(true);
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_unblock(zolt_task_handle_t handle)
{
	if (handle == nullptr)
		return ZOLT_ERR_PARAMETER;
	RuntimeState::checkUsable("zolt_task_unblock");
	BlockingAPI::unblockTask((Task *) handle, true);
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_events_increase(zolt_task_handle_t, uint64_t increment)
{
	if (increment == 0 || !fitsEventCount(increment))
		return ZOLT_ERR_PARAMETER;
	if (WorkerThread::getCurrentTask() == nullptr)
		return ZOLT_ERR_OUTSIDE_TASK;
	// The total, not only the increment, must fit the task's counter.
	if (!EventsAPI::tryIncreaseCurrentTaskEvents(increment))
		return ZOLT_ERR_PARAMETER;
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_events_decrease(zolt_task_handle_t handle, uint64_t decrement)
{
	if (decrement == 0)
		return ZOLT_SUCCESS;
	if (handle == nullptr || !fitsEventCount(decrement))
		return ZOLT_ERR_PARAMETER;
	RuntimeState::checkUsable("zolt_task_events_decrease");
	EventsAPI::decreaseTaskEvents((Task *) handle, (unsigned int) decrement);
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_waitfor_ns(uint64_t target_ns, uint64_t *actual_ns)
{
	if (WorkerThread::getCurrentTask() == nullptr)
		return ZOLT_ERR_OUTSIDE_TASK;
	uint64_t actualUs = BlockingAPI::waitForUs(target_ns / 1000);
	if (actual_ns != nullptr)
		*actual_ns = actualUs * 1000;
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_task_spawn(
	void (*body)(void *), void *body_args,
	void (*completion_callback)(void *), void *completion_args,
	const char *label, zolt_task_attr_t
) {
	if (body == nullptr || completion_callback == nullptr)
		return ZOLT_ERR_PARAMETER;
	// Code 2 ("not initialized") is never returned: like the rest of the C
	// interface, a call while the runtime is down is a fatal error.
	RuntimeState::checkUsable("zolt_task_spawn");
	SpawnFunction::spawnFunction(body, body_args, completion_callback, completion_args, label, true);
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_attr_create(zolt_task_attr_t *attr)
{
	if (attr == nullptr)
		return ZOLT_ERR_PARAMETER;
	*attr = nullptr;
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_attr_destroy(zolt_task_attr_t)
{
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_attr_init(zolt_task_attr_t)
{
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_attr_size(uint64_t *attr_size)
{
	if (attr_size == nullptr)
		return ZOLT_ERR_PARAMETER;
	*attr_size = 0;
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_cpu_count(uint64_t *count)
{
	if (count == nullptr)
		return ZOLT_ERR_PARAMETER;
	*count = (uint64_t) CPUManager::getTotalCPUs();
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_cpu_logical_id(uint64_t *logical_id)
{
	if (logical_id == nullptr)
		return ZOLT_ERR_PARAMETER;
	CPU *cpu = currentCPU();
	if (cpu == nullptr)
		return ZOLT_ERR_OUTSIDE_TASK;
	*logical_id = (uint64_t) cpu->getIndex();
	return ZOLT_SUCCESS;
}

KORDO_EXPORT int zolt_cpu_system_id(uint64_t *system_id)
{
	if (system_id == nullptr)
		return ZOLT_ERR_PARAMETER;
	CPU *cpu = currentCPU();
	if (cpu == nullptr)
		return ZOLT_ERR_OUTSIDE_TASK;
	*system_id = (uint64_t) cpu->getSystemCPUId();
	return ZOLT_SUCCESS;
}

}
