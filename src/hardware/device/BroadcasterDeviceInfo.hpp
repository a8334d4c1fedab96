#ifndef KORDO_BROADCASTER_DEVICE_INFO_HPP
#define KORDO_BROADCASTER_DEVICE_INFO_HPP

#include <vector>

#include "AcceleratorDeviceInfo.hpp"

// Stand-in until the accelerators land: one broadcaster device over a
// non-empty cluster of FPGA accelerators, none over an empty one.  With no
// FPGA devices the cluster is always empty.
class BroadcasterDeviceInfo : public AcceleratorDeviceInfo {
public:
	BroadcasterDeviceInfo(const std::vector<Accelerator *> &cluster)
	{
		_deviceCount = cluster.empty() ? 0 : 1;
		_deviceInitialized = !cluster.empty();
		if (!cluster.empty())
			_accelerators.push_back(new Accelerator(0, kordo_broadcaster_device));
	}
};

#endif // KORDO_BROADCASTER_DEVICE_INFO_HPP
