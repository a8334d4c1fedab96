#include "HardwareInfo.hpp"
#include "device/broadcaster/BroadcasterDeviceInfo.hpp"
#include "device/fpga/FPGADeviceInfo.hpp"
#include "device/directory/DeviceDirectory.hpp"
#include "hwinfo/HostInfo.hpp"

DeviceInfo *HardwareInfo::_infos[kordo_device_type_num] = {};
HardwareInfo::device_info_factory_t HardwareInfo::_fpgaDeviceInfoFactory = nullptr;

namespace {
	inline HostInfo *host(DeviceInfo *info)
	{
		assert(info != nullptr);
		return (HostInfo *) info;
	}
}

void HardwareInfo::initialize()
{
	_infos[kordo_host_device] = new HostInfo();
	_infos[kordo_fpga_device] = (_fpgaDeviceInfoFactory != nullptr) ? _fpgaDeviceInfoFactory() : new FPGADeviceInfo();

	std::vector<Accelerator *> cluster(_infos[kordo_fpga_device]->getAccelerators());
	_infos[kordo_broadcaster_device] = new BroadcasterDeviceInfo(cluster);

	std::vector<Accelerator *> accelerators;
	for (DeviceInfo *info : _infos) {
		if (info != nullptr) {
			for (Accelerator *accelerator : info->getAccelerators())
				accelerators.push_back(accelerator);
		}
	}
	DeviceDirectoryInstance::instance = new DeviceDirectory(accelerators);
}

void HardwareInfo::initializeDeviceServices()
{
	_infos[kordo_host_device]->initializeDeviceServices();
	_infos[kordo_fpga_device]->initializeDeviceServices();
	_infos[kordo_broadcaster_device]->initializeDeviceServices();
	DeviceDirectoryInstance::instance->initializeTaskwaitService();
}

void HardwareInfo::shutdownDeviceServices()
{
	_infos[kordo_host_device]->shutdownDeviceServices();
	_infos[kordo_fpga_device]->shutdownDeviceServices();
	_infos[kordo_broadcaster_device]->shutdownDeviceServices();
	DeviceDirectoryInstance::instance->shutdownTaskwaitService();
}

void HardwareInfo::shutdown()
{
	// The directory lives from initialize to shutdown whether or not the
	// device services were ever started, and past their stop: the program's
	// spawned functions, which the shutdown waits for after stopping the
	// services, may still run tasks with symbols that register with it.
	// The accelerators it gives device memory back to go after it.
	delete DeviceDirectoryInstance::instance;
	DeviceDirectoryInstance::instance = nullptr;
	for (DeviceInfo *&info : _infos) {
		delete info;
		info = nullptr;
	}
}

size_t HardwareInfo::getNumPhysicalPackages()
{
	return host(_infos[kordo_host_device])->getNumPhysicalPackages();
}

size_t HardwareInfo::getCacheLineSize()
{
	return host(_infos[kordo_host_device])->getCacheLineSize();
}

size_t HardwareInfo::getPageSize()
{
	return host(_infos[kordo_host_device])->getPageSize();
}

size_t HardwareInfo::getPhysicalMemorySize()
{
	return host(_infos[kordo_host_device])->getPhysicalMemorySize();
}

const std::vector<uint64_t> &HardwareInfo::getNUMADistances()
{
	return host(_infos[kordo_host_device])->getNUMADistances();
}
