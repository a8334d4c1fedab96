#include <cassert>
#include <string>

#include "TaskInfoManager.hpp"
#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/device/fpga/FPGAReverseOffload.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

SpinLock &TaskInfoManager::getLock()
{
	static SpinLock _lock;
	return _lock;
}

TaskInfoManager::task_info_map_t &TaskInfoManager::getTaskInfos()
{
	static task_info_map_t _taskInfos;
	return _taskInfos;
}

TaskInfoData &TaskInfoManager::registerTaskInfo(kordo_task_info_t *taskInfo)
{
	// The record comes from the program's compiled code: a broken one is a
	// fatal error in every variant, not a crash further on.
	if (taskInfo == nullptr)
		FatalErrorHandler::fail("kordo_register_task_info called with a null task_info");
	if (taskInfo->implementations == nullptr)
		FatalErrorHandler::fail("kordo_register_task_info called with a task_info that has no implementations");

	const kordo_task_implementation_info_t *implementation = &taskInfo->implementations[0];
	if (implementation->declaration_source == nullptr)
		FatalErrorHandler::fail("kordo_register_task_info called with a task_info whose implementation has no declaration_source");
	bool isFPGA = (implementation->device_type_id == kordo_fpga_device);
	bool isBroadcaster = (implementation->device_type_id == kordo_broadcaster_device);
	if (isFPGA && implementation->device_function_name == nullptr) {
		FatalErrorHandler::fail("kordo_register_task_info called with the FPGA task type ", implementation->declaration_source,
			", which has no device_function_name");
	}

	checkDeviceTaskInfo(taskInfo);

	std::lock_guard<SpinLock> guard(getLock());

	if (implementation->device_function_name != nullptr) {
		uint64_t subtype = (uint64_t) simple_hash_str(implementation->device_function_name);
		if (isFPGA || isBroadcaster) {
			subtype |= ((uint64_t) 1) << 32;
			FPGAAccelerator::getDeviceSubtypeMap()[implementation] = subtype;
		} else {
			subtype |= ((uint64_t) 1) << 33;
			FPGAReverseOffload::getReverseMap()[subtype] = taskInfo;
		}
	}

	// Counts unlabeled types; guarded by the lock.
	static unsigned int unlabeledTaskInfos = 0;

	auto result = getTaskInfos().emplace(taskInfo, TaskInfoData());
	TaskInfoData &data = result.first->second;
	if (result.second) {
		if (implementation->task_type_label != nullptr) {
			data.setTaskTypeLabel(implementation->task_type_label);
		} else {
			data.setTaskTypeLabel("Unlabeled" + std::to_string(unlabeledTaskInfos));
			unlabeledTaskInfos++;
		}
		data.setTaskDeclarationSource(implementation->declaration_source);
	}
	// Also for a record already known: one whose task_type_data was
	// cleared since (a new record built where a freed one was) would
	// otherwise reach the task and monitoring code without its data.  Only
	// when it differs: threads registering a record again leave the field
	// alone while others read it without the lock.
	if (taskInfo->task_type_data != &data)
		taskInfo->task_type_data = &data;

	return data;
}
