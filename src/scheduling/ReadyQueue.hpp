#ifndef KORDO_READY_QUEUE_HPP
#define KORDO_READY_QUEUE_HPP

#include <cstddef>

#include "SchedulingPolicy.hpp"

class ComputePlace;
class Task;

//! The ready tasks of one NUMA domain or one device.  No locking: the owning
//! unsynchronised scheduler is only called by the holder of its synchronised
//! scheduler's delegation lock.
class ReadyQueue {
protected:
	//! The end at which regular tasks join; fixed at construction.
	SchedulingPolicy _policy;

public:
	ReadyQueue(SchedulingPolicy policy) : _policy(policy)
	{
	}

	ReadyQueue(const ReadyQueue &) = delete;
	ReadyQueue &operator=(const ReadyQueue &) = delete;

	//! The queue must be empty.
	virtual ~ReadyQueue()
	{
	}

	//! Adds a non-null task; unblocked tasks (resuming after a block) are
	//! put where they leave first.
	virtual void addReadyTask(Task *task, bool unblocked) = 0;

	//! Removes and returns the next task, or null when none may leave.  The
	//! compute place is the asker's; no queue kind uses it.
	virtual Task *getReadyTask(ComputePlace *computePlace) = 0;

	//! The number of tasks that could leave now.
	virtual size_t getNumReadyTasks() = 0;
};

#endif // KORDO_READY_QUEUE_HPP
