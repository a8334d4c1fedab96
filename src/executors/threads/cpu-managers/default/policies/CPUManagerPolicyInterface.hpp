#ifndef KORDO_CPU_MANAGER_POLICY_INTERFACE_HPP
#define KORDO_CPU_MANAGER_POLICY_INTERFACE_HPP

#include <cstddef>

#include "executors/threads/CPUManagerInterface.hpp"

class ComputePlace;

//! What happens to a CPU whose worker found no task, what happens when more
//! CPUs are wanted, and the scheduler's busy-iteration budget.  Policies
//! have no mutable state.
class CPUManagerPolicyInterface {
public:
	virtual ~CPUManagerPolicyInterface()
	{
	}

	//! cpu is the calling worker's CPU for IDLE_CANDIDATE and the serving
	//! CPU for REQUEST_CPUS.
	virtual void execute(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested = 0) = 0;

	//! Empty-handed serving steps a waiting worker is granted.
	virtual size_t getMaxBusyIterations()
	{
		return 0;
	}
};

#endif // KORDO_CPU_MANAGER_POLICY_INTERFACE_HPP
