#ifndef KORDO_CPU_MANAGER_INTERFACE_HPP
#define KORDO_CPU_MANAGER_INTERFACE_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <string>
#include <vector>

#include <sched.h>

#include "hardware/places/CPU.hpp"
#include "support/config/ConfigVariable.hpp"

class ComputePlace;
class CPUManagerPolicyInterface;
class WorkerThread;

enum CPUManagerPolicyHint {
	IDLE_CANDIDATE = 0,
	REQUEST_CPUS = 1
};

enum CPUManagerPolicy {
	IDLE_POLICY = 0,
	BUSY_POLICY = 1,
	HYBRID_POLICY = 2
};

//! What every CPU manager offers.  The CPU list, the system-to-virtual table,
//! the mask, the policy and the leader-thread CPU are written during
//! pre-initialisation (single-threaded) and only read afterwards.
class CPUManagerInterface {
protected:
	//! Value of _systemToVirtualCPUId for numbers without a CPU of the
	//! process.
	static constexpr size_t _noVirtualCPUId = ~(size_t) 0;

	std::vector<CPU *> _cpus;
	std::vector<size_t> _systemToVirtualCPUId;
	cpu_set_t _cpuMask;
	std::atomic<bool> _finishedCPUInitialization;
	CPUManagerPolicyInterface *_cpuManagerPolicy;
	ConfigVariable<std::string> _policyChosen;
	CPUManagerPolicy _policyId;
	size_t _firstCPUId;
	CPU *_leaderThreadCPU;

	//! Adds the initial CPU list and one list per NUMA domain to the
	//! runtime information.
	void reportInformation(size_t maxSystemCPUId, size_t numNUMANodes);

public:
	CPUManagerInterface();

	virtual ~CPUManagerInterface()
	{
	}

	virtual void preinitialize() = 0;
	virtual void initialize() = 0;
	virtual bool isKMREnabled() const
	{
		return false;
	}
	virtual bool isSpongeCPU(CPU *cpu) const = 0;
	virtual void enterSpongeMode(CPU *cpu) = 0;
	virtual void shutdownPhase1() = 0;
	virtual void shutdownPhase2() = 0;
	virtual void executeCPUManagerPolicy(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested = 0) = 0;
	virtual CPU *getCPU(size_t systemCPUId) const = 0;
	virtual CPU *getUnusedCPU() = 0;
	virtual void forcefullyResumeFirstCPU() = 0;
	virtual CPU::activation_status_t checkCPUStatusTransitions(WorkerThread *thread) = 0;
	virtual void checkIfMustReturnCPU(WorkerThread *thread) = 0;
	virtual bool acceptsWork(CPU *cpu) = 0;
	virtual bool enable(size_t systemCPUId) = 0;
	virtual bool disable(size_t systemCPUId) = 0;
	virtual CPU *getShutdownCPU() = 0;
	virtual void addShutdownCPU(CPU *cpu) = 0;

	inline bool hasFinishedInitialization() const
	{
		return _finishedCPUInitialization.load(std::memory_order_acquire);
	}

	size_t getMaxBusyIterations() const;

	inline size_t getTotalCPUs() const
	{
		return _cpus.size();
	}

	inline size_t getAvailableCPUs() const
	{
		return (size_t) CPU_COUNT(&_cpuMask);
	}

	inline const std::vector<CPU *> &getCPUListReference() const
	{
		return _cpus;
	}

	inline CPU *getLeaderThreadCPU() const
	{
		return _leaderThreadCPU;
	}

	inline CPUManagerPolicy getPolicyId() const
	{
		return _policyId;
	}

	//! The runs of set bits as "a-b,c": the CPU lists of the runtime
	//! information.
	static std::string regionList(const std::vector<bool> &bits);
};

#endif // KORDO_CPU_MANAGER_INTERFACE_HPP
