#ifndef KORDO_FPGA_DEVICE_INFO_HPP
#define KORDO_FPGA_DEVICE_INFO_HPP

#include "AcceleratorDeviceInfo.hpp"

// Stand-in until the FPGA offload lands: no FPGA task implementations can be
// registered yet, so there are no devices.
class FPGADeviceInfo : public AcceleratorDeviceInfo {
public:
	FPGADeviceInfo()
	{
		_deviceCount = 0;
		_deviceInitialized = false;
	}
};

#endif // KORDO_FPGA_DEVICE_INFO_HPP
