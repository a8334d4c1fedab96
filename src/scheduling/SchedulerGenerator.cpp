/*
 * Allocates the host scheduler and the device schedulers, choosing a device scheduler's name by
 * its type. The caller owns the result and deletes it.
 */
#include "SchedulerGenerator.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "schedulers/DeviceScheduler.hpp"
#include "schedulers/HostScheduler.hpp"

// Both creators use a plain new and rely on the class's own alignment, so a change to it stops the
// build here.
static_assert(alignof(HostScheduler) == 128, "the host scheduler starts a 128-byte block");
static_assert(alignof(DeviceScheduler) == 128, "a device scheduler starts a 128-byte block");

HostScheduler *SchedulerGenerator::createHostScheduler(size_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority)
{
	// The class's alignment selects the aligned allocation.
	return new HostScheduler(totalComputePlaces, policy, enablePriority);
}

DeviceScheduler *SchedulerGenerator::createDeviceScheduler(size_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority, kordo_device_t deviceType)
{
	// Tested before the type: an unsupported device type with a count of 0 gives null, not a fatal
	// error.
	if (totalComputePlaces == 0)
		return nullptr;

	// The names are string literals, so the pointer handed to the scheduler stays valid for the
	// whole run.
	const char *name = nullptr;
	switch (deviceType) {
		case kordo_cuda_device:
			name = "CUDADeviceScheduler";
			break;
		case kordo_openacc_device:
			name = "OpenAccDeviceScheduler";
			break;
		case kordo_cluster_device:
			FatalErrorHandler::fail("Cluster is not actually a device.");
			break;
		case kordo_opencl_device:
			FatalErrorHandler::fail("OpenCL is not supported yet.");
			break;
		case kordo_fpga_device:
			name = "FPGADeviceScheduler";
			break;
		case kordo_broadcaster_device:
			name = "BroadcasterDeviceScheduler";
			break;
		default:
			// The host type has no case of its own and ends here too.
			FatalErrorHandler::fail("Unknown or unsupported device.");
	}

	return new DeviceScheduler(totalComputePlaces, policy, enablePriority, deviceType, name);
}
