#ifndef KORDO_UNSYNC_SCHEDULER_HPP
#define KORDO_UNSYNC_SCHEDULER_HPP

#include <cstddef>
#include <cstdint>

#include "scheduling/ReadyQueue.hpp"
#include "scheduling/ReadyTaskHint.hpp"
#include "scheduling/SchedulingPolicy.hpp"

class ComputePlace;
class DeadlineQueue;
class Task;

//! Decides in which ready queue a task waits and which waiting task a
//! compute place gets.  No lock: only the holder of the owning synchronised
//! scheduler's delegation lock calls it.
class UnsyncScheduler {
protected:
	//! One queue per NUMA node (host); null for a node without queue.
	ReadyQueue **_queues;
	size_t _numQueues;

	//! Next queue for tasks without a NUMA hint.
	uint64_t _roundRobinQueues;

	//! Tasks waiting for a time; only the host flavour has one.
	DeadlineQueue *_deadlineTasks;

	bool _enablePriority;

	//! Row-major NUMA distances, _numQueues per row; set by the host flavour
	//! and read only when more than one queue exists.
	const uint64_t *_distances;

	//! Places the task on the queue of its NUMA hint, or on the next
	//! existing queue in turn when it has none.
	void regularAddReadyTask(Task *task, bool unblocked);

	//! A task from the compute place's own queue, else one stolen from the
	//! best other queue (near and loaded first); null when all are empty.
	Task *regularGetReadyTask(ComputePlace *computePlace);

public:
	UnsyncScheduler(SchedulingPolicy policy, bool enablePriority);

	UnsyncScheduler(const UnsyncScheduler &) = delete;
	UnsyncScheduler &operator=(const UnsyncScheduler &) = delete;

	//! Deletes every queue; all must be empty.
	virtual ~UnsyncScheduler();

	//! Deadline tasks go to the deadline queue, the rest to a ready queue;
	//! unblocked tasks leave first.  The compute place is not used.
	virtual void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint);

	//! The next task for the compute place, or null.
	virtual Task *getReadyTask(ComputePlace *computePlace) = 0;

	//! The queue at index (null when that NUMA node has none); for tests.
	inline ReadyQueue *getQueue(size_t index) const
	{
		return (index < _numQueues) ? _queues[index] : nullptr;
	}

	//! Steals for a compute place of NUMA node ownIndex from the other
	//! queues; null when they are all empty.  Exposed for tests.
	Task *stealReadyTask(ComputePlace *computePlace, size_t ownIndex);

	inline size_t getNumQueues() const
	{
		return _numQueues;
	}
};

#endif // KORDO_UNSYNC_SCHEDULER_HPP
