/*
 * Routes ready tasks to the host scheduler or to the scheduler of their device type. The
 * constructor reads the configuration and builds these schedulers, which the object owns until its
 * destructor. Adding goes by the type of the task or batch, fetching by the type of the asking
 * compute place, so both sides meet at the same scheduler.
 */
#include <cassert>

#include "LocalScheduler.hpp"
#include "SchedulerGenerator.hpp"
#include "SchedulerInterface.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "schedulers/DeviceScheduler.hpp"
#include "schedulers/HostScheduler.hpp"
#include "system/RuntimeInfo.hpp"
#include "tasks/Task.hpp"

ConfigVariable<std::string> SchedulerInterface::_schedulingPolicy("scheduler.policy");
ConfigVariable<float> SchedulerInterface::_enableImmediateSuccessor("scheduler.immediate_successor");
ConfigVariable<bool> SchedulerInterface::_enablePriority("scheduler.priority");

// The match is exact: "FIFO" in capitals is as invalid as an unknown word.
SchedulingPolicy SchedulerInterface::parsePolicy(const std::string &policy)
{
	if (policy == "fifo")
		return FIFO_POLICY;
	if (policy == "lifo")
		return LIFO_POLICY;
	FatalErrorHandler::fail("Invalid scheduling policy ", policy);
	return FIFO_POLICY;
}

SchedulerInterface::SchedulerInterface() :
	_hostScheduler(nullptr)
{
	const std::string policyText = _schedulingPolicy.getValue();
	const SchedulingPolicy policy = parsePolicy(policyText);
	RuntimeInfo::addEntry("schedulingPolicy", "SchedulingPolicy", policyText, "");

	const bool enablePriority = _enablePriority.getValue();
	_hostScheduler = SchedulerGenerator::createHostScheduler(CPUManager::getTotalCPUs(), policy, enablePriority);

	// Every entry must be null or a real scheduler, because getDeviceScheduler tests for null and
	// the destructor deletes them all.
	for (int type = 0; type < kordo_device_type_num; ++type)
		_deviceSchedulers[type] = nullptr;

	// Only these two device types can get a scheduler; the other entries stay null, and a task of
	// such a type ends in getDeviceScheduler's fatal error.
	for (kordo_device_t type : {kordo_fpga_device, kordo_broadcaster_device}) {
		// A type without device information counts as 0 compute places, for which the generator
		// returns null.
		const size_t count = (HardwareInfo::getDeviceInfo(type) != nullptr) ? HardwareInfo::getComputePlaceCount(type) : 0;
		_deviceSchedulers[type] = SchedulerGenerator::createDeviceScheduler(count, policy, enablePriority, type);
	}
}

// Leaves the host scheduler null as well. The host paths and isServingTasks below use that pointer
// without a test, so they must not be reached on an object built this way.
SchedulerInterface::SchedulerInterface(without_schedulers_t) :
	_hostScheduler(nullptr)
{
	for (int type = 0; type < kordo_device_type_num; ++type)
		_deviceSchedulers[type] = nullptr;
}

// Deleting null does nothing, so types without a scheduler need no test.
SchedulerInterface::~SchedulerInterface()
{
	delete _hostScheduler;
	for (int type = 0; type < kordo_device_type_num; ++type)
		delete _deviceSchedulers[type];
}

// Turns a device type into its scheduler and never returns null to the callers below, which use
// the result at once.
DeviceScheduler *SchedulerInterface::getDeviceScheduler(int type) const
{
	assert(type != kordo_host_device);
	assert(type != kordo_cluster_device && "cluster tasks never reach the scheduler");
	assert(type > 0 && type < kordo_device_type_num);

	DeviceScheduler *scheduler = _deviceSchedulers[type];
	FatalErrorHandler::failIf(scheduler == nullptr,
		"A ready task of device type ", type, " has no scheduler: the type has no compute places");
	assert(scheduler->getDeviceType() == type);
	return scheduler;
}

void SchedulerInterface::addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint)
{
	assert(task != nullptr);
	const int type = task->getDeviceType();
	if (type == kordo_host_device)
		_hostScheduler->addReadyTask(task, computePlace, hint);
	else
		getDeviceScheduler(type)->addReadyTask(task, computePlace, hint);
}

// The type comes from the caller and is not compared with the tasks, so a batch must hold tasks of
// that one type.
void SchedulerInterface::addReadyTasks(kordo_device_t type, Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint)
{
	if (type == kordo_host_device)
		_hostScheduler->addReadyTasks(tasks, count, computePlace, hint);
	else
		getDeviceScheduler(type)->addReadyTasks(tasks, count, computePlace, hint);
}

Task *SchedulerInterface::getReadyTask(ComputePlace *computePlace)
{
	assert(computePlace != nullptr);
	const int type = computePlace->getType();
	if (type == kordo_host_device)
		return _hostScheduler->getReadyTask(computePlace);
	return getDeviceScheduler(type)->getReadyTask(computePlace);
}

// Speaks for the host scheduler alone; a thread serving a device scheduler does not show here.
bool SchedulerInterface::isServingTasks() const
{
	return _hostScheduler->isServingTasks();
}
