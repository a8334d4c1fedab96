#ifndef KORDO_DEVICE_INFO_HPP
#define KORDO_DEVICE_INFO_HPP

#include <cstddef>
#include <vector>

class Accelerator;
class ComputePlace;
class MemoryPlace;

//! The devices of one device type.  Owns its accelerators; the derived
//! class sets the device count and the initialised mark.
class DeviceInfo {
protected:
	size_t _deviceCount;
	bool _deviceInitialized;
	std::vector<Accelerator *> _accelerators;

public:
	DeviceInfo() : _accelerators()
	{
	}

	virtual ~DeviceInfo()
	{
	}

	virtual void initializeDeviceServices()
	{
	}

	virtual void shutdownDeviceServices()
	{
	}

	virtual size_t getComputePlaceCount() const = 0;
	virtual ComputePlace *getComputePlace(int index) const = 0;
	virtual size_t getMemoryPlaceCount() const = 0;
	virtual MemoryPlace *getMemoryPlace(int index) const = 0;

	virtual size_t getNumPhysicalPackages() const
	{
		return 0;
	}

	inline std::vector<Accelerator *> &getAccelerators()
	{
		return _accelerators;
	}

	inline size_t getDeviceCount() const
	{
		return _deviceCount;
	}

	inline bool isDeviceInitialized() const
	{
		return _deviceInitialized;
	}
};

#endif // KORDO_DEVICE_INFO_HPP
