#ifndef KORDO_TASK_HARDWARE_COUNTERS_INTERFACE_HPP
#define KORDO_TASK_HARDWARE_COUNTERS_INTERFACE_HPP

#include <cstdint>

#include "SupportedHardwareCounters.hpp"

//! A back-end's counters of one task, constructed inside the task's block.
//! No back-end built into this runtime has one.
class TaskHardwareCountersInterface {
public:
	virtual ~TaskHardwareCountersInterface()
	{
	}

	//! Forgets the counts of the last interval.
	virtual void clear() = 0;

	//! The count of the last interval.
	virtual double getDelta(HWCounters::counters_t counter) = 0;

	//! The count since the task started.
	virtual uint64_t getAccumulated(HWCounters::counters_t counter) = 0;

	//! Adds other's counts (a child's) to this part's.
	virtual void combineCounters(const TaskHardwareCountersInterface *other) = 0;
};

#endif // KORDO_TASK_HARDWARE_COUNTERS_INTERFACE_HPP
