#ifndef KORDO_ACCELERATOR_DEVICE_INFO_HPP
#define KORDO_ACCELERATOR_DEVICE_INFO_HPP

#include "Accelerator.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"

// Stand-in until the accelerators land: the places of a device information
// are those of its accelerators, by handle.
class AcceleratorDeviceInfo : public DeviceInfo {
public:
	virtual ~AcceleratorDeviceInfo()
	{
		for (Accelerator *accelerator : _accelerators)
			delete accelerator;
	}

	size_t getComputePlaceCount() const override
	{
		return _accelerators.size();
	}

	ComputePlace *getComputePlace(int index) const override
	{
		return _accelerators[index]->getComputePlace();
	}

	size_t getMemoryPlaceCount() const override
	{
		return _accelerators.size();
	}

	MemoryPlace *getMemoryPlace(int index) const override
	{
		return _accelerators[index]->getMemoryPlace();
	}
};

#endif // KORDO_ACCELERATOR_DEVICE_INFO_HPP
