#ifndef KORDO_DEVICE_ENVIRONMENT_HPP
#define KORDO_DEVICE_ENVIRONMENT_HPP

#include "kordo/fpga-device-environment.h"

//! Per-task environment of the device that runs the task, filled by that
//! device's layer before the body runs; the body receives its address.
union DeviceEnvironment {
	kordo_fpga_device_environment_t fpga;
};

#endif // KORDO_DEVICE_ENVIRONMENT_HPP
