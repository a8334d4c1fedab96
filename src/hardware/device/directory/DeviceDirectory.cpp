#include "DeviceDirectory.hpp"
#include "support/config/ConfigVariable.hpp"

DeviceDirectory *DeviceDirectoryInstance::instance = nullptr;
bool DeviceDirectoryInstance::useDirectory = ConfigVariable<bool>("devices.directory").getValue();
