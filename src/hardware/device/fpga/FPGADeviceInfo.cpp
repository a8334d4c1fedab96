/*
 * Brings up the FPGA task library, wraps each device it reports in an FPGAAccelerator, and answers
 * the place queries from that list. The constructor sets _deviceInitialized as its last step, and
 * the destructor tears down only when that mark is set. Services start and stop separately, both
 * behind the same configuration variable, so it has to read the same in both calls.
 */
#include <cassert>
#include <string>

#include <libmirtu.h>

#include "FPGAAccelerator.hpp"
#include "FPGADeviceInfo.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/config/ConfigVariable.hpp"

FPGADeviceInfo::FPGADeviceInfo()
{
	// Set before the early return: the base constructor leaves both unset, and the destructor
	// reads the mark.
	_deviceCount = 0;
	_deviceInitialized = false;
	// No FPGA task type: the FPGA libraries are never touched.
	if (FPGAAccelerator::getDeviceSubtypeMap().empty())
		return;

	FatalErrorHandler::failIf(mirtuInit() != MIRTU_SUCCESS, "Mirtu: Can't init");

	const bool tracing = ConfigVariable<std::string>("version.instrument").getValue() == "lumo";
	// The counter device stays open for the whole run, tracing or not.
	mirtu_stat status = mirtuInitHWIns(ConfigVariable<unsigned int>("devices.fpga.num_instr_events").getValue());
	// MIRTU_ENOAV is let through here and is fatal in the next check only when tracing with lumo.
	FatalErrorHandler::failIf(status != MIRTU_SUCCESS && status != MIRTU_ENOAV, "Mirtu: Can't init HW instrumentation");
	FatalErrorHandler::failIf(tracing && status == MIRTU_ENOAV,
		"Mirtu: Running with lumo but bitstream does not have instrumentation support");

	int count = 0;
	FatalErrorHandler::failIf(mirtuGetNumDevices(&count) != MIRTU_SUCCESS, "Mirtu: Can't get number of devices");
	_deviceCount = (size_t) count;
	_accelerators.resize(_deviceCount);
	for (int i = 0; i < count; i++)
		_accelerators[i] = new FPGAAccelerator(i);
	_deviceInitialized = true;
}

FPGADeviceInfo::~FPGADeviceInfo()
{
	if (!_deviceInitialized)
		return;
	// The accelerators go while the library is still up; the instrumentation and then the library
	// close after them, the reverse of the bring-up.
	for (Accelerator *accelerator : _accelerators) {
		assert(accelerator != nullptr);
		delete accelerator;
	}
	_accelerators.clear();
	mirtuFiniHWIns();
	mirtuFini();
}

void FPGADeviceInfo::initializeDeviceServices()
{
	if (!ConfigVariable<bool>("devices.fpga.enable_services").getValue())
		return;
	for (Accelerator *accelerator : _accelerators)
		accelerator->initializeService();
}

void FPGADeviceInfo::shutdownDeviceServices()
{
	if (!ConfigVariable<bool>("devices.fpga.enable_services").getValue())
		return;
	for (Accelerator *accelerator : _accelerators)
		accelerator->shutdownService();
}

size_t FPGADeviceInfo::getComputePlaceCount() const
{
	return _deviceCount;
}

ComputePlace *FPGADeviceInfo::getComputePlace(int index) const
{
	assert(index >= 0 && (size_t) index < _accelerators.size());
	return _accelerators[index]->getComputePlace();
}

size_t FPGADeviceInfo::getMemoryPlaceCount() const
{
	return _deviceCount;
}

MemoryPlace *FPGADeviceInfo::getMemoryPlace(int index) const
{
	assert(index >= 0 && (size_t) index < _accelerators.size());
	return _accelerators[index]->getMemoryPlace();
}
