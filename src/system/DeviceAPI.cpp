// The device C interface: the program steers the device directory.

#include <cassert>
#include <cstdint>
#include <vector>

#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/Accelerator.hpp"
#include "hardware/device/AcceleratorStream.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "kordo/dependencies.h"
#include "kordo/devices.h"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/SymbolRepresentation.hpp"
#include "tasks/Task.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	typedef void (*run_t)(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *translationTable);

	//! The arguments block of the directory's API tasks.
	struct DeviceAPIArgs {
		uint32_t deviceType;
		int deviceNumber;
		void *hostAddress;
		size_t size;
	};

	void registerReadAccess(void *argsBlock, void *, void *handler)
	{
		DeviceAPIArgs *args = (DeviceAPIArgs *) argsBlock;
		kordo_register_read_depinfo(handler, args->hostAddress, args->size, 0);
	}

	void destroyNothing(void *)
	{
	}

	//! One task type per API function, made and registered on its first
	//! use and kept for the process's life (thread-safe statics).
	struct APITaskType {
		kordo_task_info_t info;
		kordo_task_implementation_info_t implementation;

		explicit APITaskType(run_t run)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = run;
			implementation.get_constraints = nullptr;
			implementation.task_type_label = "Kordo API\n";
			implementation.declaration_source = "Spawned HOME API task\n";
			info = kordo_task_info_t();
			info.num_symbols = 1;
			info.register_depinfo = registerReadAccess;
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.destroy_args_block = destroyNothing;
			kordo_register_task_info(&info);
		}
	};

	kordo_task_invocation_info_t apiInvocationInfo = {"Directory Home API src"};

	Task *createAPITask(APITaskType &type, kordo_device_t device, int deviceNumber, void *hostAddress, size_t size)
	{
		Task *task = AddTask::createTask(&type.info, &apiInvocationInfo, nullptr, sizeof(DeviceAPIArgs), kordo_waiting_task, 1, false);
		assert(task != nullptr);
		DeviceAPIArgs *args = (DeviceAPIArgs *) task->getArgsBlock();
		args->deviceType = (uint32_t) device;
		args->deviceNumber = deviceNumber;
		args->hostAddress = hostAddress;
		args->size = size;
		// Its own registration would already move the region.
		task->setIgnoreDirectory(true);
		return task;
	}

	//! The accelerator of a device number of a type; a number the type does
	//! not have is fatal in every build: the program would steer data to
	//! memory that does not exist.
	Accelerator *findAccelerator(const char *function, kordo_device_t device, size_t deviceNumber)
	{
		DeviceInfo *info = ((int) device >= 0 && (int) device < kordo_device_type_num) ? HardwareInfo::getDeviceInfo(device) : nullptr;
		const size_t count = (info != nullptr) ? info->getAccelerators().size() : 0;
		if (deviceNumber >= count)
			FatalErrorHandler::fail(function, ": device type ", (int) device, " has no device ", deviceNumber);
		return info->getAccelerators()[deviceNumber];
	}

	//! The running task of the calling worker; fatal in every build
	//! elsewhere: the API task is its child.
	Task *currentTask(const char *function)
	{
		WorkerThread *workerThread = WorkerThread::getCurrentWorkerThread();
		Task *parent = (workerThread != nullptr) ? workerThread->getTask() : nullptr;
		if (parent == nullptr)
			FatalErrorHandler::fail(function, " must be called from inside a task");
		return parent;
	}

	Accelerator *argsAccelerator(const DeviceAPIArgs *args)
	{
		DeviceInfo *info = HardwareInfo::getDeviceInfo((kordo_device_t) args->deviceType);
		assert(info != nullptr && (size_t) args->deviceNumber < info->getAccelerators().size());
		return info->getAccelerators()[args->deviceNumber];
	}

	void setHomeBody(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		const DeviceAPIArgs *args = (const DeviceAPIArgs *) argsBlock;
		DeviceDirectoryInstance::instance->setHome(DataAccessRegion(args->hostAddress, args->size),
			argsAccelerator(args)->getDirectoryHandler());
	}

	void deviceMemcpyBody(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		const DeviceAPIArgs *args = (const DeviceAPIArgs *) argsBlock;
		std::vector<SymbolRepresentation> symbols(1);
		symbols[0].addDataAccess(DataAccessRegion(args->hostAddress, args->size), READ_ACCESS_TYPE);
		AcceleratorStream stream;
		DeviceDirectoryInstance::instance->register_regions(TaskSymbols<SymbolRepresentation>(symbols.data(), symbols.size()),
			argsAccelerator(args), &stream, nullptr);
		while (stream.streamPendingExecutors())
			stream.streamServiceLoop();
	}

	APITaskType &setHomeType()
	{
		static APITaskType type(setHomeBody);
		return type;
	}

	APITaskType &deviceMemcpyType()
	{
		static APITaskType type(deviceMemcpyBody);
		return type;
	}

	APITaskType &builderType()
	{
		static APITaskType type(nullptr);
		return type;
	}
}

extern "C" {

//! A task with one strong read access on [hostAddress, hostAddress + size),
//! created (not submitted) and marked to ignore the directory; its
//! arguments block holds the four arguments.  Every task it makes shares
//! one task type, whose implementation runs nothing until a caller sets its
//! run function (for all of them, once, before submitting any).  Exported
//! by the runtime only; the loader does not forward it.
KORDO_EXPORT Task *createTaskWithInDep(kordo_device_t device, int deviceNumber, void *hostAddress, size_t size)
{
	return createAPITask(builderType(), device, deviceNumber, hostAddress, size);
}

KORDO_EXPORT int kordo_get_device_num(kordo_device_t device)
{
	if ((int) device < 0 || (int) device >= kordo_device_type_num)
		return 0;
	DeviceInfo *info = HardwareInfo::getDeviceInfo(device);
	return (info != nullptr) ? (int) info->getComputePlaceCount() : 0;
}

KORDO_EXPORT void kordo_print_directory(void)
{
	DeviceDirectoryInstance::instance->print();
}

KORDO_EXPORT void kordo_set_noflush(void *host_ptr, size_t size)
{
	DeviceDirectoryInstance::instance->setNoFlush(DataAccessRegion(host_ptr, size));
}

KORDO_EXPORT void kordo_set_home(kordo_device_t device, size_t device_id, void *host_ptr, size_t size)
{
	Task *parent = currentTask(__func__);
	findAccelerator(__func__, device, device_id);
	Task *task = createAPITask(setHomeType(), device, (int) device_id, host_ptr, size);
	AddTask::submitTask(task, parent, false);
}

KORDO_EXPORT void kordo_device_memcpy(kordo_device_t device, size_t device_id, void *host_ptr, size_t size)
{
	Task *parent = currentTask(__func__);
	findAccelerator(__func__, device, device_id);
	Task *task = createAPITask(deviceMemcpyType(), device, (int) device_id, host_ptr, size);
	AddTask::submitTask(task, parent, false);
}

} // extern "C"
