#ifndef KORDO_HYBRID_POLICY_HPP
#define KORDO_HYBRID_POLICY_HPP

#include "IdlePolicy.hpp"
#include "support/config/ConfigVariable.hpp"

//! The idle policy with a busy-iteration budget shared out among the host's
//! CPUs.
class HybridPolicy : public IdlePolicy {
	ConfigVariable<unsigned int> _numBusyIters;

public:
	HybridPolicy(DefaultCPUManager &cpuManager, size_t numCPUs) :
		IdlePolicy(cpuManager, numCPUs),
		_numBusyIters("cpumanager.busy_iters")
	{
	}

	//! cpumanager.busy_iters divided by the number of host CPUs, rounded down.
	size_t getMaxBusyIterations() override
	{
		return (size_t) _numBusyIters.getValue() / _numCPUs;
	}
};

#endif // KORDO_HYBRID_POLICY_HPP
