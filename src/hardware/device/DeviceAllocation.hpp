#ifndef KORDO_DEVICE_ALLOCATION_HPP
#define KORDO_DEVICE_ALLOCATION_HPP

#include <cstdint>
#include <functional>

#include "dependencies/linear-regions/DataAccessRegion.hpp"

//! One block of device memory that mirrors a host region.  Held through
//! shared ownership by the directory entries and the task symbols that use
//! it (and by stream operations that must outlive a copy), so the device
//! memory goes back exactly when the last holder drops it.  Immutable once
//! built; the release callable runs on whichever thread drops the last
//! holder.
class DeviceAllocation {
public:
	typedef std::function<void()> release_t;

private:
	//! Gives the device memory back.
	release_t free_deviceAllocation;
	DataAccessRegion _hostRegion;
	//! Equals the host region for host and broadcaster allocations.
	DataAccessRegion _deviceRegion;

public:
	DeviceAllocation(const DataAccessRegion &hostRegion, const DataAccessRegion &deviceRegion, release_t release) :
		free_deviceAllocation(std::move(release)),
		_hostRegion(hostRegion),
		_deviceRegion(deviceRegion)
	{
	}

	DeviceAllocation(const DeviceAllocation &) = delete;
	DeviceAllocation &operator=(const DeviceAllocation &) = delete;

	//! A null device start (the broadcaster's allocations) has nothing to
	//! give back.
	~DeviceAllocation()
	{
		if (_deviceRegion.getStartAddress() != nullptr && free_deviceAllocation)
			free_deviceAllocation();
	}

	inline const DataAccessRegion &getHostRegion() const
	{
		return _hostRegion;
	}

	inline const DataAccessRegion &getDeviceRegion() const
	{
		return _deviceRegion;
	}

	inline uintptr_t getHostBase() const
	{
		return (uintptr_t) _hostRegion.getStartAddress();
	}

	inline uintptr_t getHostEnd() const
	{
		return (uintptr_t) _hostRegion.getStartAddress() + _hostRegion.getSize();
	}

	inline uintptr_t getDeviceBase() const
	{
		return (uintptr_t) _deviceRegion.getStartAddress();
	}

	inline uintptr_t getDeviceEnd() const
	{
		return (uintptr_t) _deviceRegion.getStartAddress() + _deviceRegion.getSize();
	}

	//! The device address of a host address of the region (its end
	//! included).
	inline uintptr_t getTranslation(uintptr_t hostAddress) const
	{
		return getDeviceBase() + (hostAddress - getHostBase());
	}

	inline uintptr_t getTranslation(const DataAccessRegion &region) const
	{
		return getTranslation((uintptr_t) region.getStartAddress());
	}
};

#endif // KORDO_DEVICE_ALLOCATION_HPP
