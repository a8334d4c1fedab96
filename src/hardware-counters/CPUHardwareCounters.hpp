#ifndef KORDO_CPU_HARDWARE_COUNTERS_HPP
#define KORDO_CPU_HARDWARE_COUNTERS_HPP

// Stand-in until the hardware counters land: the per-CPU counter state that
// every CPU keeps, with no counters behind it.
class CPUHardwareCounters {
public:
	CPUHardwareCounters()
	{
	}
};

#endif // KORDO_CPU_HARDWARE_COUNTERS_HPP
