#ifndef KORDO_CPU_MONITOR_HPP
#define KORDO_CPU_MONITOR_HPP

#include <cassert>
#include <cstddef>
#include <sstream>

#include "CPUStatistics.hpp"

//! The activeness of every CPU the runtime manages, indexed by the CPU's
//! index among the runtime's CPUs.  Exists while monitoring runs; each
//! CPU's record has its own lock (CPUStatistics).
class CPUMonitor {
	CPUStatistics *_cpuStatistics;
	size_t _numCPUs;

public:
	//! numCPUs: the CPU manager's CPUs.  Every CPU is idle until activated.
	CPUMonitor(size_t numCPUs);
	~CPUMonitor();

	CPUMonitor(const CPUMonitor &) = delete;
	CPUMonitor &operator=(const CPUMonitor &) = delete;

	inline void cpuBecomesActive(int virtualCPUId)
	{
		assert(virtualCPUId >= 0 && (size_t) virtualCPUId < _numCPUs && "(size_t) virtualCPUId < _numCPUs");
		_cpuStatistics[virtualCPUId].cpuBecomesActive();
	}

	inline void cpuBecomesIdle(int virtualCPUId)
	{
		assert(virtualCPUId >= 0 && (size_t) virtualCPUId < _numCPUs && "(size_t) virtualCPUId < _numCPUs");
		_cpuStatistics[virtualCPUId].cpuBecomesIdle();
	}

	inline float getActiveness(int virtualCPUId)
	{
		assert(virtualCPUId >= 0 && (size_t) virtualCPUId < _numCPUs && "(size_t) virtualCPUId < _numCPUs");
		return _cpuStatistics[virtualCPUId].getActiveness();
	}

	//! The sum of every CPU's activeness, in index order: 0 to the number
	//! of CPUs.
	float getTotalActiveness();

	inline size_t getNumCPUs() const
	{
		return _numCPUs;
	}

	//! Appends the CPU section of the report.
	void displayStatistics(std::stringstream &stream);
};

#endif // KORDO_CPU_MONITOR_HPP
