#include <cstdint>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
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
