#ifndef KORDO_BROADCASTER_DEVICE_INFO_HPP
#define KORDO_BROADCASTER_DEVICE_INFO_HPP

#include <vector>

#include "hardware/hwinfo/DeviceInfo.hpp"

class Accelerator;

//! The broadcaster device: one, over every FPGA accelerator, when there is
//! at least one; none otherwise (so the distributed interface finds no
//! broadcaster and says so).  Its one compute place and memory place stand
//! for the whole cluster, whatever the index asked for.
class BroadcasterDeviceInfo : public DeviceInfo {
public:
	//! cluster: the FPGA accelerators, in FPGA order (not owned).
	explicit BroadcasterDeviceInfo(const std::vector<Accelerator *> &cluster);

	~BroadcasterDeviceInfo();

	void initializeDeviceServices() override;

	void shutdownDeviceServices() override;

	size_t getComputePlaceCount() const override;

	ComputePlace *getComputePlace(int index) const override;

	size_t getMemoryPlaceCount() const override;

	MemoryPlace *getMemoryPlace(int index) const override;
};

#endif // KORDO_BROADCASTER_DEVICE_INFO_HPP
