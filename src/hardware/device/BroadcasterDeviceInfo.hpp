#ifndef KORDO_BROADCASTER_DEVICE_INFO_HPP
#define KORDO_BROADCASTER_DEVICE_INFO_HPP

#include <vector>

#include "hardware/hwinfo/DeviceInfo.hpp"

class Accelerator;

// Stand-in until the broadcaster lands: no broadcaster device, whatever the
// cluster.  A device without an accelerator behind it would accept
// broadcaster tasks that nothing ever runs.
class BroadcasterDeviceInfo : public DeviceInfo {
public:
	BroadcasterDeviceInfo(const std::vector<Accelerator *> &)
	{
		_deviceCount = 0;
		_deviceInitialized = false;
	}

	size_t getComputePlaceCount() const override
	{
		return 0;
	}

	ComputePlace *getComputePlace(int) const override
	{
		return nullptr;
	}

	size_t getMemoryPlaceCount() const override
	{
		return 0;
	}

	MemoryPlace *getMemoryPlace(int) const override
	{
		return nullptr;
	}
};

#endif // KORDO_BROADCASTER_DEVICE_INFO_HPP
