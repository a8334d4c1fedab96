/*
 * Adapts SyncScheduler to host CPUs: its getTask loop finds waiters through getComputePlace, asks
 * mustStopServingTasks after a pass that got the server no task, and calls postServingTasks once
 * the lock is released.
 */
#include <cassert>

#include "HostScheduler.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/places/CPU.hpp"
#include "tasks/Task.hpp"

HostScheduler::HostScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority) :
	SyncScheduler(totalComputePlaces, kordo_host_device)
{
	_scheduler = new HostUnsyncScheduler(policy, enablePriority);
}

HostScheduler::HostScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
	const HostQueueLayout &layout, size_t numNUMAMemoryPlaces, size_t busyIterations) :
	SyncScheduler(totalComputePlaces, kordo_host_device, numNUMAMemoryPlaces, busyIterations)
{
	_scheduler = new HostUnsyncScheduler(policy, enablePriority, layout);
}

Task *HostScheduler::getReadyTask(ComputePlace *computePlace)
{
	Task *task = getTask(computePlace);
	assert(task == nullptr || task->getDeviceType() == kordo_host_device);
	return task;
}

ComputePlace *HostScheduler::getComputePlace(uint64_t index) const
{
	// The lock's waiter index is used directly as a position in this list, so both must follow the
	// same CPU numbering.
	const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
	assert(index < cpus.size());
	return cpus[index];
}

bool HostScheduler::mustStopServingTasks(ComputePlace *computePlace) const
{
	assert(computePlace != nullptr);
	// Either condition ends the serving loop with a null task, which frees the lock for another
	// thread.
	return !computePlace->isOwned() || !CPUManager::acceptsWork(static_cast<CPU *>(computePlace));
}

void HostScheduler::postServingTasks(ComputePlace *computePlace, Task *task)
{
	CPUManager::executeCPUManagerPolicy(computePlace, REQUEST_CPUS, (task != nullptr) ? 2 : 1);
}
