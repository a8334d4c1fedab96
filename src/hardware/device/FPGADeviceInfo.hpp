#ifndef KORDO_FPGA_DEVICE_INFO_HPP
#define KORDO_FPGA_DEVICE_INFO_HPP

#include <cassert>

#include "Accelerator.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"

// Stand-in until the FPGA offload lands: no FPGA task implementations can be
// registered yet, so there are no devices.
class FPGADeviceInfo : public DeviceInfo {
public:
	FPGADeviceInfo()
	{
		_deviceCount = 0;
		_deviceInitialized = false;
	}

	size_t getComputePlaceCount() const override
	{
		return _deviceCount;
	}

	ComputePlace *getComputePlace(int index) const override
	{
		assert(index >= 0 && (size_t) index < _accelerators.size());
		return _accelerators[index]->getComputePlace();
	}

	size_t getMemoryPlaceCount() const override
	{
		return _deviceCount;
	}

	MemoryPlace *getMemoryPlace(int index) const override
	{
		assert(index >= 0 && (size_t) index < _accelerators.size());
		return _accelerators[index]->getMemoryPlace();
	}
};

#endif // KORDO_FPGA_DEVICE_INFO_HPP
