#ifndef KORDO_HARDWARE_INFO_HPP
#define KORDO_HARDWARE_INFO_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hwinfo/DeviceInfo.hpp"
#include "kordo/devices.h"

class ComputePlace;
class MemoryPlace;

//! The registry of device informations, one per supported device type, and
//! shortcuts to the host's facts.  Written by initialize and shutdown on the
//! thread that starts and stops the runtime; read-only in between.
class HardwareInfo {
public:
	typedef DeviceInfo *(*device_info_factory_t)();

private:
	static DeviceInfo *_infos[kordo_device_type_num];

	//! Builds the FPGA entry in place of FPGADeviceInfo when set.
	static device_info_factory_t _fpgaDeviceInfoFactory;

public:
	//! Test seam: initialize builds the FPGA entry with factory (null: the
	//! FPGA's own), so that mock accelerators take the FPGAs' place, with
	//! their scheduler, services and directory handles.  Before initialize,
	//! on the thread that starts the runtime.
	static inline void setFPGADeviceInfoFactory(device_info_factory_t factory)
	{
		_fpgaDeviceInfoFactory = factory;
	}

	//! Discovers the host (through TopologySource), creates the device
	//! informations and the device directory.
	static void initialize();
	static void initializeDeviceServices();
	static void shutdownDeviceServices();
	//! Deletes every device information.
	static void shutdown();

	static inline DeviceInfo *getDeviceInfo(kordo_device_t type)
	{
		return _infos[type];
	}

	static inline DeviceInfo *getDeviceInfo(int type)
	{
		return _infos[type];
	}

	static inline bool canDeviceRunTasks(kordo_device_t type)
	{
		return _infos[type] != nullptr && _infos[type]->isDeviceInitialized();
	}

	static inline size_t getComputePlaceCount(kordo_device_t type)
	{
		assert(_infos[type] != nullptr);
		return _infos[type]->getComputePlaceCount();
	}

	static inline ComputePlace *getComputePlace(kordo_device_t type, int index)
	{
		assert(_infos[type] != nullptr);
		return _infos[type]->getComputePlace(index);
	}

	static inline size_t getMemoryPlaceCount(kordo_device_t type)
	{
		assert(_infos[type] != nullptr);
		return _infos[type]->getMemoryPlaceCount();
	}

	static inline MemoryPlace *getMemoryPlace(kordo_device_t type, int index)
	{
		assert(_infos[type] != nullptr);
		return _infos[type]->getMemoryPlace(index);
	}

	static size_t getNumPhysicalPackages();
	static size_t getCacheLineSize();
	static size_t getPageSize();
	static size_t getPhysicalMemorySize();
	static const std::vector<uint64_t> &getNUMADistances();
};

#endif // KORDO_HARDWARE_INFO_HPP
