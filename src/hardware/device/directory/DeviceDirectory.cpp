#include "DeviceDirectory.hpp"

DeviceDirectory *DeviceDirectoryInstance::instance = nullptr;
