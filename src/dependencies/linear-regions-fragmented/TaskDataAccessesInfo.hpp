#ifndef KORDO_TASK_DATA_ACCESSES_INFO_HPP
#define KORDO_TASK_DATA_ACCESSES_INFO_HPP

#include <cstddef>

// Stand-in until the dependency engine lands: sizing information for a
// task's access structures, which need no memory beyond the task object.
class TaskDataAccessesInfo {
	size_t _numDependencies;
	void *_allocationAddress;

public:
	inline explicit TaskDataAccessesInfo(size_t numDependencies) :
		_numDependencies(numDependencies),
		_allocationAddress(nullptr)
	{
	}

	//! Bytes the structures need after the task object.
	inline size_t getAllocationSize() const
	{
		return 0;
	}

	//! Where that memory starts inside the task block.
	inline void setAllocationAddress(void *allocationAddress)
	{
		_allocationAddress = allocationAddress;
	}

	inline void *getAllocationAddress() const
	{
		return _allocationAddress;
	}

	inline size_t getNumDependencies() const
	{
		return _numDependencies;
	}
};

#endif // KORDO_TASK_DATA_ACCESSES_INFO_HPP
