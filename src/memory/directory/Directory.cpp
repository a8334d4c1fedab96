/*
 * Defines storage for the two statics that Directory's getters expose.
 */
#include "Directory.hpp"

MemoryPlace Directory::_directoryMemoryPlace(-42, kordo_host_device, nullptr);
HomeNodeMap Directory::_homeNodes;
