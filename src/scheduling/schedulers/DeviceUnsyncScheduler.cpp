/*
 * Keeps an array of ready queues indexed by device: addReadyTask settles a task's device as it is
 * queued, and getReadyTask reads just the caller's queue. There is no locking here; SyncScheduler
 * makes these calls while holding its lock.
 */
#include <cassert>

#include "DeviceUnsyncScheduler.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "scheduling/ready-queues/ReadyQueueDeque.hpp"
#include "scheduling/ready-queues/ReadyQueueMap.hpp"
#include "tasks/Task.hpp"

DeviceUnsyncScheduler::DeviceUnsyncScheduler(SchedulingPolicy policy, bool enablePriority, size_t totalDevices) :
	UnsyncScheduler(policy, enablePriority),
	_totalDevices(totalDevices),
	_readyTasksDevice(totalDevices, nullptr)
{
	for (size_t i = 0; i < _totalDevices; ++i) {
		if (enablePriority)
			_readyTasksDevice[i] = new ReadyQueueMap(policy);
		else
			_readyTasksDevice[i] = new ReadyQueueDeque(policy);
	}
}

DeviceUnsyncScheduler::~DeviceUnsyncScheduler()
{
	for (ReadyQueue *queue : _readyTasksDevice)
		delete queue;
}

void DeviceUnsyncScheduler::addReadyTask(Task *task, ComputePlace *, ReadyTaskHint hint)
{
	assert(task != nullptr);
	// Device schedulers have no deadline queue.
	assert(hint != DEADLINE_TASK_HINT || (task->hasDeadline() && _deadlineTasks != nullptr));

	int device = task->getAccelAffinity();
	// A negative affinity leaves the choice to the directory, which works from the task's symbols;
	// with no directory object, device 0 takes the task.
	if (device < 0) {
		// A directory that holds no data prefers device 0.
		DeviceDirectory *directory = DeviceDirectoryInstance::instance;
		device = (directory != nullptr) ? directory->computeAffininty(task->getSymbolInfo(), task->getDeviceType()) : 0;
	}

	assert(device >= 0 && (size_t) device < _readyTasksDevice.size());
	// An unblocked task joins the front, or the front of its priority level, even under FIFO.
	_readyTasksDevice[device]->addReadyTask(task, hint == UNBLOCKED_TASK_HINT);
}

Task *DeviceUnsyncScheduler::getReadyTask(ComputePlace *computePlace)
{
	assert(computePlace != nullptr);
	const size_t device = (size_t) computePlace->getIndex();
	assert(device < _readyTasksDevice.size());
	// Null means this device's queue is empty, even if another device has tasks waiting.
	return _readyTasksDevice[device]->getReadyTask(computePlace);
}
