#ifndef KORDO_CPU_MANAGER_HPP
#define KORDO_CPU_MANAGER_HPP

#include <cassert>
#include <cstddef>
#include <vector>

#include "CPUManagerInterface.hpp"
#include "support/config/ConfigVariable.hpp"

//! The runtime's way to the installed CPU manager.  Every operation except
//! isPreinitialized and isKMREnabled requires pre-initialisation.
class CPUManager {
	static CPUManagerInterface *_cpuManager;
	static ConfigVariable<bool> _kmrEnabled;
	static bool _preinitialized;

public:
	//! Installs the default manager, numbers the CPUs of the process and
	//! declares them to the instrumentation.  Once per process run.
	static void preinitialize();

	//! Brings up every CPU of the process with its first worker.
	static inline void initialize()
	{
		assert(_cpuManager != nullptr);
		_cpuManager->initialize();
	}

	static inline bool isPreinitialized()
	{
		return _preinitialized;
	}

	static inline bool hasFinishedInitialization()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->hasFinishedInitialization();
	}

	static inline void shutdownPhase1()
	{
		assert(_cpuManager != nullptr);
		_cpuManager->shutdownPhase1();
	}

	//! Deletes the manager; pre-initialisation may run again afterwards.
	static void shutdownPhase2();

	static inline void executeCPUManagerPolicy(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested = 0)
	{
		assert(_cpuManager != nullptr);
		_cpuManager->executeCPUManagerPolicy(cpu, hint, numRequested);
	}

	static inline size_t getMaxBusyIterations()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getMaxBusyIterations();
	}

	static inline size_t getTotalCPUs()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getTotalCPUs();
	}

	static inline size_t getAvailableCPUs()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getAvailableCPUs();
	}

	//! The CPU of the process with that OS number, or null.
	static inline CPU *getCPU(size_t systemCPUId)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getCPU(systemCPUId);
	}

	static inline CPU *getUnusedCPU()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getUnusedCPU();
	}

	static inline const std::vector<CPU *> &getCPUListReference()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getCPUListReference();
	}

	static inline bool isSpongeCPU(CPU *cpu)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->isSpongeCPU(cpu);
	}

	static inline void enterSpongeMode(CPU *cpu)
	{
		assert(_cpuManager != nullptr);
		_cpuManager->enterSpongeMode(cpu);
	}

	static inline CPU::activation_status_t checkCPUStatusTransitions(WorkerThread *thread)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->checkCPUStatusTransitions(thread);
	}

	static inline void checkIfMustReturnCPU(WorkerThread *thread)
	{
		assert(_cpuManager != nullptr);
		_cpuManager->checkIfMustReturnCPU(thread);
	}

	static inline bool acceptsWork(CPU *cpu)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->acceptsWork(cpu);
	}

	static inline bool enable(size_t systemCPUId)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->enable(systemCPUId);
	}

	static inline bool disable(size_t systemCPUId)
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->disable(systemCPUId);
	}

	static inline CPU *getLeaderThreadCPU()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getLeaderThreadCPU();
	}

	static inline CPU *getShutdownCPU()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getShutdownCPU();
	}

	static inline void addShutdownCPU(CPU *cpu)
	{
		assert(_cpuManager != nullptr);
		_cpuManager->addShutdownCPU(cpu);
	}

	static inline void forcefullyResumeFirstCPU()
	{
		assert(_cpuManager != nullptr);
		_cpuManager->forcefullyResumeFirstCPU();
	}

	static inline CPUManagerPolicy getPolicyId()
	{
		assert(_cpuManager != nullptr);
		return _cpuManager->getPolicyId();
	}

	//! The installed manager, or null before pre-initialisation.
	static inline CPUManagerInterface *getInstalledManager()
	{
		return _cpuManager;
	}

	//! Always false: no dynamic load-balancing manager exists.
	static inline bool isKMREnabled()
	{
		return false;
	}
};

#endif // KORDO_CPU_MANAGER_HPP
