#ifndef KORDO_THREAD_HARDWARE_COUNTERS_HPP
#define KORDO_THREAD_HARDWARE_COUNTERS_HPP

// Stand-in until the hardware counters land: the per-thread counter state
// that every worker keeps, with no counters behind it.
class ThreadHardwareCounters {
public:
	ThreadHardwareCounters()
	{
	}

	//! Releases the thread's counters.
	void shutdown()
	{
	}
};

#endif // KORDO_THREAD_HARDWARE_COUNTERS_HPP
