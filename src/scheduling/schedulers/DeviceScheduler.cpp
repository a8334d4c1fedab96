/*
 * Joins SyncScheduler's delegation lock to per-device ready queues: a thread calling getReadyTask
 * either becomes the server or is handed a task by it, and the server turns each waiter's index
 * into a compute place through getComputePlace.
 */
#include <cassert>

#include "DeviceScheduler.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "tasks/Task.hpp"

DeviceScheduler::DeviceScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
	kordo_device_t deviceType, const std::string &name) :
	SyncScheduler(totalComputePlaces, deviceType),
	_totalDevices(HardwareInfo::getComputePlaceCount(deviceType)),
	_name(name)
{
	// Created here because the base constructor leaves _scheduler null; the base destructor
	// deletes it.
	_scheduler = new DeviceUnsyncScheduler(policy, enablePriority, _totalDevices);
}

DeviceScheduler::DeviceScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
	kordo_device_t deviceType, const std::string &name, size_t numNUMAMemoryPlaces, size_t busyIterations) :
	SyncScheduler(totalComputePlaces, deviceType, numNUMAMemoryPlaces, busyIterations),
	_totalDevices(totalComputePlaces),
	_name(name)
{
	// Sized by the argument rather than the hardware, so each index getTask accepts has a queue.
	_scheduler = new DeviceUnsyncScheduler(policy, enablePriority, _totalDevices);
}

Task *DeviceScheduler::getReadyTask(ComputePlace *computePlace)
{
	assert(computePlace != nullptr);
	assert(computePlace->getType() == _deviceType);
	Task *task = getTask(computePlace);
	assert(task == nullptr || task->getDeviceType() == _deviceType);
	return task;
}

ComputePlace *DeviceScheduler::getComputePlace(uint64_t index) const
{
	return HardwareInfo::getComputePlace(_deviceType, (int) index);
}
