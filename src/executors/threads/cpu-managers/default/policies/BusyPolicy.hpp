#ifndef KORDO_BUSY_POLICY_HPP
#define KORDO_BUSY_POLICY_HPP

#include <limits>

#include <InstrumentWorkerThread.hpp>

#include "CPUManagerPolicyInterface.hpp"

//! Never parks a CPU: a worker that finds nothing only reports it, and
//! requests for CPUs have nothing to wake.
class BusyPolicy : public CPUManagerPolicyInterface {
public:
	void execute(ComputePlace *, CPUManagerPolicyHint hint, size_t = 0) override
	{
		if (hint == IDLE_CANDIDATE)
			Instrument::workerThreadBusyWaits();
	}

	size_t getMaxBusyIterations() override
	{
		return std::numeric_limits<size_t>::max();
	}
};

#endif // KORDO_BUSY_POLICY_HPP
