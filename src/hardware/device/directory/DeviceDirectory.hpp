#ifndef KORDO_DEVICE_DIRECTORY_HPP
#define KORDO_DEVICE_DIRECTORY_HPP

#include <vector>

class Accelerator;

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

	const std::vector<Accelerator *> &getAccelerators() const
	{
		return _accelerators;
	}
};

namespace DeviceDirectoryInstance {
	extern DeviceDirectory *instance;
}

#endif // KORDO_DEVICE_DIRECTORY_HPP
