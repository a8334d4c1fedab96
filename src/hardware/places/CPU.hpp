#ifndef KORDO_CPU_HPP
#define KORDO_CPU_HPP

#include <cstddef>

#include <sched.h>

#include "hardware/places/CPUPlace.hpp"

//! The host compute place of one processing unit: its operating-system
//! number, its NUMA domain and the CPU set that binds a thread to exactly
//! this unit.  Only what thread binding needs is here yet; the
//! hardware-topology code owns the full class.
class CPU : public CPUPlace {
	//! The operating system's number of the processing unit.
	size_t _systemCPUId;

	//! Logical index of the CPU's NUMA domain.
	size_t _NUMANodeId;

	//! Only the bit of _systemCPUId; no bit when the id is 1024 or more.
	cpu_set_t _cpuMask;

public:
	CPU(size_t systemCPUId, size_t virtualCPUId, size_t NUMANodeId) :
		CPUPlace((int) virtualCPUId),
		_systemCPUId(systemCPUId),
		_NUMANodeId(NUMANodeId)
	{
		CPU_ZERO(&_cpuMask);
		if (systemCPUId < CPU_SETSIZE)
			CPU_SET(systemCPUId, &_cpuMask);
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
};

#endif // KORDO_CPU_HPP
