#ifndef KORDO_TASK_HARDWARE_COUNTERS_HPP
#define KORDO_TASK_HARDWARE_COUNTERS_HPP

#include <cstddef>

// Stand-in until the hardware counters land: no counter back-end has a
// per-task area, so the record holds nothing but the address it was given.
class TaskHardwareCounters {
	//! Start of the task's counter area inside its block, or null.
	void *_allocationAddress;

public:
	inline TaskHardwareCounters(void *allocationAddress = nullptr) :
		_allocationAddress(allocationAddress)
	{
	}

	//! Ends counting; called before the task is destroyed.
	inline void shutdown()
	{
	}

	inline void *getAllocationAddress() const
	{
		return _allocationAddress;
	}

	//! Bytes of the per-task area, summed over the enabled back-ends; fixed
	//! for the life of the process.
	static constexpr size_t getAllocationSize()
	{
		return 0;
	}
};

#endif // KORDO_TASK_HARDWARE_COUNTERS_HPP
