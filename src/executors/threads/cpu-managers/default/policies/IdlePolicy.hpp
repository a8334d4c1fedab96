#ifndef KORDO_IDLE_POLICY_HPP
#define KORDO_IDLE_POLICY_HPP

#include "CPUManagerPolicyInterface.hpp"

class DefaultCPUManager;

//! Parks a CPU whose worker found nothing (when the CPU manager lets it go
//! idle) and wakes idle CPUs on request.
class IdlePolicy : public CPUManagerPolicyInterface {
protected:
	DefaultCPUManager &_cpuManager;
	//! Every host CPU, also those outside the process's set.
	size_t _numCPUs;

public:
	IdlePolicy(DefaultCPUManager &cpuManager, size_t numCPUs) :
		_cpuManager(cpuManager),
		_numCPUs(numCPUs)
	{
	}

	void execute(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested = 0) override;
};

#endif // KORDO_IDLE_POLICY_HPP
