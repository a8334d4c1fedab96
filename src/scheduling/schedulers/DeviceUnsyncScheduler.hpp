#ifndef KORDO_DEVICE_UNSYNC_SCHEDULER_HPP
#define KORDO_DEVICE_UNSYNC_SCHEDULER_HPP

#include <vector>

#include "UnsyncScheduler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

//! One ready queue per device of a type; each task waits on the queue of
//! its accelerator affinity (or the device directory's choice) and only
//! that device takes it.
class DeviceUnsyncScheduler : public UnsyncScheduler {
	size_t _totalDevices;
	std::vector<ReadyQueue *, TemplateAllocator<ReadyQueue *>> _readyTasksDevice;

public:
	DeviceUnsyncScheduler(SchedulingPolicy policy, bool enablePriority, size_t totalDevices);

	~DeviceUnsyncScheduler();

	//! No deadline tasks: device schedulers have no deadline queue.
	void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint) override;

	//! From the queue of the device with the compute place's index.
	Task *getReadyTask(ComputePlace *computePlace) override;

	//! The queue of device index; for tests.
	inline ReadyQueue *getDeviceQueue(size_t index) const
	{
		return (index < _totalDevices) ? _readyTasksDevice[index] : nullptr;
	}
};

#endif // KORDO_DEVICE_UNSYNC_SCHEDULER_HPP
