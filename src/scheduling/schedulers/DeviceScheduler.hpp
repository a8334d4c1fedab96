#ifndef KORDO_DEVICE_SCHEDULER_HPP
#define KORDO_DEVICE_SCHEDULER_HPP

#include <string>

#include "DeviceUnsyncScheduler.hpp"
#include "SyncScheduler.hpp"

//! The synchronised scheduler of one device type.  A device server makes
//! exactly one serving pass.
class DeviceScheduler : public SyncScheduler {
	size_t _totalDevices;
	std::string _name;

protected:
	//! For tests: an add-queue count and busy budget of their own.
	DeviceScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
		kordo_device_t deviceType, const std::string &name, size_t numNUMAMemoryPlaces, size_t busyIterations);

public:
	DeviceScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
		kordo_device_t deviceType, const std::string &name);

	//! computePlace: a place of this device type.  A task of this type, or null.
	Task *getReadyTask(ComputePlace *computePlace) override;

	const char *getName() const override
	{
		return _name.c_str();
	}

	//! The device's compute place with that index.
	ComputePlace *getComputePlace(uint64_t index) const override;

	bool mustStopServingTasks(ComputePlace *) const override
	{
		return true;
	}

	void postServingTasks(ComputePlace *, Task *) override
	{
	}
};

#endif // KORDO_DEVICE_SCHEDULER_HPP
