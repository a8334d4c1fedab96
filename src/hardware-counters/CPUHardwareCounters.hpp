#ifndef KORDO_CPU_HARDWARE_COUNTERS_HPP
#define KORDO_CPU_HARDWARE_COUNTERS_HPP

#include "CPUHardwareCountersInterface.hpp"

//! The counters of one CPU, kept inside the CPU: the parts in which the
//! enabled back-ends count what the runtime does there.  Only the worker on
//! the CPU updates them.  No back-end built into this runtime has a per-CPU
//! part, so both stay null.
class CPUHardwareCounters {
	//! Owned; null while PAPI has no part here.
	CPUHardwareCountersInterface *_papiCounters;

	//! Owned; null while PQoS has no part here.
	CPUHardwareCountersInterface *_pqosCounters;

public:
	inline CPUHardwareCounters() :
		_papiCounters(nullptr),
		_pqosCounters(nullptr)
	{
	}

	CPUHardwareCounters(const CPUHardwareCounters &) = delete;
	CPUHardwareCounters &operator=(const CPUHardwareCounters &) = delete;

	inline ~CPUHardwareCounters()
	{
		delete _papiCounters;
		delete _pqosCounters;
	}

	inline CPUHardwareCountersInterface *getPAPICounters() const
	{
		return _papiCounters;
	}

	inline CPUHardwareCountersInterface *getPQoSCounters() const
	{
		return _pqosCounters;
	}
};

#endif // KORDO_CPU_HARDWARE_COUNTERS_HPP
