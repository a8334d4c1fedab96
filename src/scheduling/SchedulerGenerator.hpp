#ifndef KORDO_SCHEDULER_GENERATOR_HPP
#define KORDO_SCHEDULER_GENERATOR_HPP

#include <cstddef>

#include "SchedulingPolicy.hpp"
#include "kordo/devices.h"

class DeviceScheduler;
class HostScheduler;

//! Builds the synchronised schedulers, each on a 128-byte boundary.
class SchedulerGenerator {
public:
	static HostScheduler *createHostScheduler(size_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority);

	//! Null for a count of 0; the cluster, OpenCL, host and unknown types
	//! are fatal errors.
	static DeviceScheduler *createDeviceScheduler(size_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority, kordo_device_t deviceType);
};

#endif // KORDO_SCHEDULER_GENERATOR_HPP
