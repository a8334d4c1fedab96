#ifndef KORDO_CPU_HARDWARE_COUNTERS_INTERFACE_HPP
#define KORDO_CPU_HARDWARE_COUNTERS_INTERFACE_HPP

#include "SupportedHardwareCounters.hpp"

//! A back-end's counters of one CPU: what the runtime itself did there.  No
//! back-end built into this runtime has one.
class CPUHardwareCountersInterface {
public:
	virtual ~CPUHardwareCountersInterface()
	{
	}

	//! The count of the last interval.
	virtual double getDelta(HWCounters::counters_t counter) = 0;
};

#endif // KORDO_CPU_HARDWARE_COUNTERS_INTERFACE_HPP
