#ifndef KORDO_TASK_API_HPP
#define KORDO_TASK_API_HPP

#include <cstddef>

#include "kordo/task-info-registration.h"

namespace TaskAPI {
	//! The arguments of a task creation through the C interface
	//! (kordo_create_task, kordo_create_loop: function names the one that
	//! was called): a null task type, a type without exactly one
	//! implementation, null result pointers, the taskfor flag, a
	//! preallocated arguments block that is null and a device without
	//! hardware are fatal errors.
	void checkCreation(const kordo_task_info_t *taskInfo, void **argsBlockPointer, void **taskPointer,
		size_t flags, const char *function);
}

#endif // KORDO_TASK_API_HPP
