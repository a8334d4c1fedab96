#ifndef KORDO_CPU_HPP
#define KORDO_CPU_HPP

#include <atomic>
#include <cstddef>

#include <pthread.h>
#include <sched.h>

#include "CPUPlace.hpp"
#include "executors/threads/CPUThreadingModelData.hpp"
#include "hardware-counters/CPUHardwareCounters.hpp"

class L2Cache;
class L3Cache;

//! The host compute place of one processing unit.  Its activation status is
//! changed only by compare-and-swap (see DefaultCPUActivation); everything
//! else is written while the runtime starts.
class CPU : public CPUPlace {
public:
	enum activation_status_t : int32_t {
		uninitialized_status = 0,
		enabled_status = 1,
		enabling_status = 2,
		disabled_status = 3,
		disabling_status = 4,
		lent_status = 5,
		lending_status = 6,
		acquired_status = 7,
		acquired_enabled_status = 8,
		returned_status = 9,
		shutting_down_status = 10,
		shutdown_status = 11
	};

private:
	std::atomic<activation_status_t> _activationStatus;
	size_t _systemCPUId;
	size_t _NUMANodeId;
	cpu_set_t _cpuMask;
	pthread_attr_t _pthreadAttr;
	CPUThreadingModelData _threadingModelData;
	CPUHardwareCounters _hardwareCounters;

	//! True while no worker holds the CPU: none was given to it yet, or its
	//! last one parked on it while it was disabled.  Taken and given back
	//! only by DefaultCPUActivation, which explains the protocol.
	std::atomic<bool> _vacant;

public:
	//! A processing unit: binds to systemCPUId alone, adds itself to the
	//! caches it has.  Thread-attribute failures are fatal.
	CPU(size_t systemCPUId, size_t virtualCPUId, size_t NUMANodeId, L2Cache *l2Cache = nullptr, L3Cache *l3Cache = nullptr);

	//! The leader thread's CPU: not owned, stands for no processing unit.
	CPU(size_t virtualCPUId);

	virtual ~CPU();

	//! Moves the CPU out of uninitialized_status the first time; true only
	//! for the call that did it.
	bool initializeIfNeeded();

	inline std::atomic<activation_status_t> &getActivationStatus()
	{
		return _activationStatus;
	}

	inline std::atomic<bool> &getVacancy()
	{
		return _vacant;
	}

	inline size_t getSystemCPUId() const
	{
		return _systemCPUId;
	}

	inline size_t getNumaNodeId() const
	{
		return _NUMANodeId;
	}

	inline cpu_set_t *getCpuMask()
	{
		return &_cpuMask;
	}

	inline pthread_attr_t *getPthreadAttr()
	{
		return &_pthreadAttr;
	}

	inline CPUHardwareCounters *getHardwareCounters()
	{
		return &_hardwareCounters;
	}

	inline CPUThreadingModelData &getThreadingModelData()
	{
		return _threadingModelData;
	}
};

#endif // KORDO_CPU_HPP
