/*
 * Holds the state that CPU managers share and turns the CPU list into text for the runtime
 * information. Each owned CPU sets one bit for the process and one for its NUMA domain, and
 * regionList renders each of these bit vectors.
 */
#include "CPUManagerInterface.hpp"
#include "cpu-managers/default/policies/CPUManagerPolicyInterface.hpp"
#include "system/RuntimeInfo.hpp"

CPUManagerInterface::CPUManagerInterface() :
	_cpus(),
	_systemToVirtualCPUId(),
	_finishedCPUInitialization(false),
	_cpuManagerPolicy(nullptr),
	_policyChosen("cpumanager.policy"),
	_policyId(HYBRID_POLICY),
	_firstCPUId(0),
	_leaderThreadCPU(nullptr)
{
	CPU_ZERO(&_cpuMask);
}

size_t CPUManagerInterface::getMaxBusyIterations() const
{
	assert(_cpuManagerPolicy != nullptr);
	return _cpuManagerPolicy->getMaxBusyIterations();
}

// With bits 0, 1, 2 and 5 set the result is "0-2,5": last advances to 2, the scan resumes at 3,
// and 5 stands alone. Without a set bit the string is empty.
std::string CPUManagerInterface::regionList(const std::vector<bool> &bits)
{
	std::string list;
	size_t i = 0;
	while (i < bits.size()) {
		if (!bits[i]) {
			i++;
			continue;
		}
		size_t last = i;
		while (last + 1 < bits.size() && bits[last + 1])
			last++;
		if (!list.empty())
			list += ",";
		list += std::to_string(i);
		if (last != i)
			list += "-" + std::to_string(last);
		i = last + 1;
	}
	return list;
}

void CPUManagerInterface::reportInformation(size_t maxSystemCPUId, size_t numNUMANodes)
{
	std::vector<bool> processCPUs(maxSystemCPUId, false);
	std::vector<std::vector<bool>> numaCPUs(numNUMANodes, std::vector<bool>(maxSystemCPUId, false));
	for (CPU *cpu : _cpus) {
		assert(cpu != nullptr);
		if (!cpu->isOwned())
			continue;
		const size_t id = cpu->getSystemCPUId();
		// Ids index the bit vectors directly, so maxSystemCPUId must exceed the largest id.
		assert(id < maxSystemCPUId);
		assert(cpu->getNumaNodeId() < numNUMANodes);
		processCPUs[id] = true;
		numaCPUs[cpu->getNumaNodeId()][id] = true;
	}

	RuntimeInfo::addEntry("initial_cpu_list", "Initial CPU List", regionList(processCPUs));
	for (size_t i = 0; i < numNUMANodes; i++) {
		RuntimeInfo::addEntry("numa_node_" + std::to_string(i) + "_cpu_list",
			"NUMA Node " + std::to_string(i) + " CPU List", regionList(numaCPUs[i]));
	}
}
