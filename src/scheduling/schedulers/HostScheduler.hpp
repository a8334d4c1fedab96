#ifndef KORDO_HOST_SCHEDULER_HPP
#define KORDO_HOST_SCHEDULER_HPP

#include "HostUnsyncScheduler.hpp"
#include "SyncScheduler.hpp"

//! The synchronised scheduler of the host CPUs.  A host server that finds
//! nothing keeps serving while its CPU is owned and accepts work, and asks
//! the CPU manager for more CPUs when it leaves.
class HostScheduler : public SyncScheduler {
protected:
	//! For tests: a NUMA layout, add-queue count and busy budget of their own.
	HostScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority,
		const HostQueueLayout &layout, size_t numNUMAMemoryPlaces, size_t busyIterations);

public:
	HostScheduler(uint64_t totalComputePlaces, SchedulingPolicy policy, bool enablePriority);

	//! A host task for the CPU, or null.
	Task *getReadyTask(ComputePlace *computePlace) override;

	const char *getName() const override
	{
		return "HostScheduler";
	}

	//! The CPU with that virtual index in the CPU manager's list.
	ComputePlace *getComputePlace(uint64_t index) const override;

	//! True when the runtime does not own the CPU or the CPU manager
	//! accepts no work on it.
	bool mustStopServingTasks(ComputePlace *computePlace) const override;

	//! Asks the CPU manager for 2 CPUs when the server got a task, else 1.
	void postServingTasks(ComputePlace *computePlace, Task *task) override;
};

#endif // KORDO_HOST_SCHEDULER_HPP
