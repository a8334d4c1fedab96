#ifndef KORDO_DEVICE_DIRECTORY_HPP
#define KORDO_DEVICE_DIRECTORY_HPP

#include <vector>

#include "tasks/SymbolRepresentation.hpp"

class Accelerator;
class Task;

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
	int computeAffininty(const TaskSymbols<SymbolRepresentation> &, int)
	{
		return 0;
	}

	//! Registers the task's argument regions before its body runs on the
	//! host; the stand-in keeps no data.
	void register_regions(Task *)
	{
	}

	const std::vector<Accelerator *> &getAccelerators() const
	{
		return _accelerators;
	}
};

namespace DeviceDirectoryInstance {
	extern DeviceDirectory *instance;

	//! devices.directory, read once when the library is loaded.
	extern bool useDirectory;
}

#endif // KORDO_DEVICE_DIRECTORY_HPP
