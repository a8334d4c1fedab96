// Helper program of the NUMA manager and CPU manager tests: the
// configuration is read once per process, so each case runs here with its
// own KORDO_CONFIG_OVERRIDE.  Arguments: an XML topology file, then what to
// bring up ("cpumanager" or "numa").  Prints what the case checks.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "memory/numa/NUMAManager.hpp"

int main(int argc, char **argv)
{
	if (argc < 3)
		return 2;
	std::ifstream file(argv[1]);
	std::stringstream xml;
	xml << file.rdbuf();
	TopologySource::useXML(xml.str());

	HardwareInfo::initialize();
	CPUManager::preinitialize();
	const std::string what = argv[2];
	if (what == "cpumanager") {
		std::cout << "policy " << CPUManager::getPolicyId() << " busy " << CPUManager::getMaxBusyIterations() << std::endl;
	} else if (what == "numa") {
		NUMAManager::initialize();
		std::cout << "valid " << NUMAManager::getNumValidNUMANodes() << " tracked " << NUMAManager::getNumTrackedNUMANodes()
			<< " tracking " << NUMAManager::isTrackingEnabled() << std::endl;
		NUMAManager::shutdown();
	}
	CPUManager::shutdownPhase2();
	HardwareInfo::shutdown();
	return 0;
}
