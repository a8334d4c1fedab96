/*
 * Wraps a non-empty FPGA cluster in one accelerator and forwards service and place requests to it,
 * with _deviceInitialized guarding each use of _accelerators[0].
 */
#include "BroadcasterAccelerator.hpp"
#include "BroadcasterDeviceInfo.hpp"
#include "support/config/ConfigVariable.hpp"

BroadcasterDeviceInfo::BroadcasterDeviceInfo(const std::vector<Accelerator *> &cluster)
{
	// An empty cluster keeps these values, so both place counts are 0 and starting or stopping the
	// services does nothing.
	_deviceCount = 0;
	_deviceInitialized = false;
	if (cluster.empty())
		return;

	_accelerators.push_back(new BroadcasterAccelerator(cluster,
		ConfigVariable<unsigned int>("devices.fpga.polling.period_us").getValue(),
		ConfigVariable<bool>("devices.fpga.polling.pinned").getValue()));
	_deviceCount = 1;
	_deviceInitialized = true;
}

BroadcasterDeviceInfo::~BroadcasterDeviceInfo()
{
	// Deletes the broadcaster made in the constructor, not the cluster's members, which it merely
	// points to.
	for (Accelerator *accelerator : _accelerators)
		delete accelerator;
	_accelerators.clear();
}

void BroadcasterDeviceInfo::initializeDeviceServices()
{
	if (_deviceInitialized)
		_accelerators[0]->initializeService();
}

void BroadcasterDeviceInfo::shutdownDeviceServices()
{
	if (_deviceInitialized)
		_accelerators[0]->shutdownService();
}

size_t BroadcasterDeviceInfo::getComputePlaceCount() const
{
	// Four FPGAs still give 1, since the cluster counts as one device.
	return _deviceCount;
}

ComputePlace *BroadcasterDeviceInfo::getComputePlace(int) const
{
	// Without FPGAs there is no place to give.
	return _deviceInitialized ? _accelerators[0]->getComputePlace() : nullptr;
}

size_t BroadcasterDeviceInfo::getMemoryPlaceCount() const
{
	return _deviceCount;
}

MemoryPlace *BroadcasterDeviceInfo::getMemoryPlace(int) const
{
	// Null when the cluster was empty.
	return _deviceInitialized ? _accelerators[0]->getMemoryPlace() : nullptr;
}
