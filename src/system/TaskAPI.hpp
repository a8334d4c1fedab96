#ifndef KORDO_TASK_API_HPP
#define KORDO_TASK_API_HPP

#include <cstddef>

#include "hardware/HardwareInfo.hpp"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"

namespace TaskAPI {
	//! Fatal: the first wrong argument of a creation that checkCreation's
	//! one test found wrong.
	[[noreturn]] __attribute__((cold, noinline)) void failCreation(const kordo_task_info_t *taskInfo,
		void **argsBlockPointer, void **taskPointer, size_t flags, const char *function);

	//! Fatal: no hardware for the device type (none at all while the
	//! runtime is down).
	[[noreturn]] __attribute__((cold, noinline)) void failDevice(int deviceType, const char *function);

	//! The arguments of a task creation through the C interface
	//! (kordo_create_task, kordo_create_loop: function names the one that
	//! was called): a null task type, a type without exactly one
	//! implementation, null result pointers, the taskfor flag, a
	//! preallocated arguments block that is null and a device without
	//! hardware are fatal errors.  One test on the way in, on the arguments
	//! and on the fields that creation reads anyway.
	inline void checkCreation(const kordo_task_info_t *taskInfo, void **argsBlockPointer, void **taskPointer,
		size_t flags, const char *function)
	{
		if (__builtin_expect(taskInfo == nullptr || argsBlockPointer == nullptr || taskPointer == nullptr
				|| taskInfo->implementations == nullptr || taskInfo->implementation_count != 1
				|| (flags & kordo_taskfor_task)
				|| ((flags & kordo_preallocated_args_block) && *argsBlockPointer == nullptr), 0))
			failCreation(taskInfo, argsBlockPointer, taskPointer, flags, function);

		const int deviceType = taskInfo->implementations[0].device_type_id;
		// A type number outside the known range has no hardware either, and
		// must not index the device table.
		if (__builtin_expect(deviceType < 0 || deviceType >= kordo_device_type_num
				|| !HardwareInfo::canDeviceRunTasks((kordo_device_t) deviceType), 0))
			failDevice(deviceType, function);
	}
}

#endif // KORDO_TASK_API_HPP
