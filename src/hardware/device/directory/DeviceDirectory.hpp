#ifndef KORDO_DEVICE_DIRECTORY_HPP
#define KORDO_DEVICE_DIRECTORY_HPP

#include <vector>

class Accelerator;
class SymbolRepresentation;

// Stand-in until the device directory lands: built over every accelerator,
// with no taskwait service to run.
class DeviceDirectory {
	std::vector<Accelerator *> _accelerators;

public:
	DeviceDirectory(const std::vector<Accelerator *> &accelerators) : _accelerators(accelerators)
	{
	}

	void initializeTaskwaitService()
	{
	}

	void shutdownTaskwaitService()
	{
	}

	//! The preferred device, among those of deviceType, for a task with that
	//! argument information.  The stand-in holds no data, so the answer is
	//! always device 0.
	int computeAffininty(std::vector<SymbolRepresentation> &, int)
	{
		return 0;
	}

	const std::vector<Accelerator *> &getAccelerators() const
	{
		return _accelerators;
	}
};

namespace DeviceDirectoryInstance {
	extern DeviceDirectory *instance;
}

#endif // KORDO_DEVICE_DIRECTORY_HPP
