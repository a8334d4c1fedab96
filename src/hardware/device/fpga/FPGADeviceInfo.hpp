#ifndef KORDO_FPGA_DEVICE_INFO_HPP
#define KORDO_FPGA_DEVICE_INFO_HPP

#include "hardware/hwinfo/DeviceInfo.hpp"

//! The FPGA devices: none unless the program registered an FPGA task type;
//! otherwise the task library is brought up once for the process and each
//! of its devices becomes an FPGAAccelerator.
class FPGADeviceInfo : public DeviceInfo {
public:
	FPGADeviceInfo();

	~FPGADeviceInfo();

	void initializeDeviceServices() override;

	void shutdownDeviceServices() override;

	size_t getComputePlaceCount() const override;

	ComputePlace *getComputePlace(int index) const override;

	size_t getMemoryPlaceCount() const override;

	MemoryPlace *getMemoryPlace(int index) const override;
};

#endif // KORDO_FPGA_DEVICE_INFO_HPP
