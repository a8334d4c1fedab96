#ifndef KORDO_TASK_DATA_ACCESSES_HPP
#define KORDO_TASK_DATA_ACCESSES_HPP

#include <cstddef>
#include <cstdint>

#include "TaskDataAccessesInfo.hpp"

class ComputePlace;

// Stand-in until the dependency engine lands: the access structures
// embedded in every task.  Accesses are not recorded; every task is treated
// as having all of them satisfied.
class TaskDataAccesses {
public:
	inline explicit TaskDataAccesses(const TaskDataAccessesInfo &)
	{
	}

	//! Bytes the structures took after the task object; must equal what the
	//! info that built them asked for.
	inline size_t getAdditionalMemorySize() const
	{
		return 0;
	}

	//! Preferred NUMA nodes for running the task on computePlace, one bit
	//! per node; all bits set for no preference.
	inline uint64_t computeNUMAAffinity(ComputePlace *)
	{
		return ~(uint64_t) 0;
	}
};

#endif // KORDO_TASK_DATA_ACCESSES_HPP
