#ifndef KORDO_SYNC_SCHEDULER_HPP
#define KORDO_SYNC_SCHEDULER_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "UnsyncScheduler.hpp"
#include "kordo/devices.h"
#include "lowlevel/DelegationLock.hpp"
#include "lowlevel/SPSCQueue.hpp"
#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/ReadyTaskHint.hpp"

class ComputePlace;
class Task;

//! Makes an unsynchronised scheduler safe for any number of threads.
//!
//! Producers (any thread) never touch the ready queues: they push into a
//! bounded single-producer single-consumer ring (an add queue), one per NUMA
//! node plus one for threads without a compute place.  Each add queue's
//! producer side is serialised by its own lock, so the ring sees one
//! producer at a time; its one consumer is the holder of the delegation lock.
//!
//! Consumers go through the delegation lock.  Its holder (the server)
//! drains every add queue into the ready queues, then asks the unsynchronised
//! scheduler for a task for each waiting compute place in arrival order and
//! hands it through the lock, and finally takes one for itself.  Waiters
//! (clients) spin on their own slot of the lock and never touch the queues.
//! A producer whose add queue is full takes the delegation lock only if it
//! is free (tryLock), drains, and unlocks.  A server also drains within a
//! long pass and once more before it leaves, serving the waiters that came
//! meanwhile, so that a producer rarely waits for the next holder.
//!
//! No task is lost: a task pushed into an add queue stays there until a
//! holder drains it, and every holder drains all add queues before it serves
//! anybody, so a task pushed before a request arrives is seen by the server
//! that answers it.  A waiter is released only with a task or, once the
//! busy-iteration budget is spent, with null; its caller then asks again.
//!
//! Roles of the fields: everything below the lock is written only by the
//! lock holder, apart from the add queues' producer sides (under their locks)
//! and _servingTasks (atomic, read by anybody).
class alignas(128) SyncScheduler {
	typedef SPSCQueue<Task *> add_queue_t;

protected:
	//! The device type served (host 0).
	kordo_device_t _deviceType;

	//! The unsynchronised scheduler; owned; touched only by the lock holder.
	UnsyncScheduler *_scheduler;

	//! Compute places of this device type (at least 1).
	uint64_t _totalComputePlaces;

private:
	//! Host NUMA memory places + 1: the last add queue is for producers
	//! without a compute place.
	size_t _totalAddQueues;

	//! 2 x _totalComputePlaces slots, one participant index per compute place.
	DelegationLock<Task *> _lock;

	//! Producer-side locks of the NUMA nodes' add queues: their producers are
	//! the threads running on the node's CPUs, at most one per CPU, so one
	//! slot per compute place keeps every waiter on a line of its own.
	TicketArraySpinLock *_addQueuesLocks;

	//! Producer-side lock of the last add queue.  Threads without a compute
	//! place (threads of the program) are unbounded in number, so this lock
	//! has no per-waiter slots that they could share.
	alignas(128) TicketSpinLock<uint32_t> _externalAddQueueLock;

	//! _totalAddQueues rings of 4 x P tasks, P the next power of two of the
	//! compute-place count.
	add_queue_t *_addQueues;

	//! Tasks each add queue holds at most.
	size_t _addQueueCapacity;

	//! Serving steps between two drains within a pass: a quarter of an
	//! add queue (the next power of two of the compute-place count).
	size_t _drainInterval;

	//! True while a server is inside its serving loop; read lock-free.
	alignas(128) std::atomic<bool> _servingTasks;

	//! The most serving steps per pass.
	size_t _maxServingIters;

	//! Empty-handed serving steps since a waiter was last released; lasts
	//! across passes and servers.
	size_t _currentBusyIters;

	//! Empty-handed steps allowed before a waiter is released with null.
	size_t _numBusyIters;

	//! Empty serving passes of a server before it starts yielding its CPU,
	//! and between two yields.
	static constexpr size_t EmptyPassesBeforeYielding = 4096;
	static constexpr size_t EmptyPassesBetweenYields = 64;

	inline void lockAddQueue(size_t index)
	{
		if (index + 1 == _totalAddQueues)
			_externalAddQueueLock.lock();
		else
			_addQueuesLocks[index].lock();
	}

	inline void unlockAddQueue(size_t index)
	{
		if (index + 1 == _totalAddQueues)
			_externalAddQueueLock.unlock();
		else
			_addQueuesLocks[index].unlock();
	}

	//! Lock holder only: moves every queued task into the ready queues;
	//! returns whether there was any.  Inline up to the first queue that
	//! holds something: the server looks at every pass, and mostly finds
	//! nothing.
	inline bool processReadyTasks(bool fromServer)
	{
		for (size_t i = 0; i < _totalAddQueues; ++i) {
			if (!_addQueues[i].empty()) {
				drainAddQueues(i, fromServer);
				return true;
			}
		}
		return false;
	}

	//! A producer whose add queue was full, out of the queue lock: returns
	//! once the queue may have room, having drained the add queues itself
	//! if it could take the free delegation lock.  Out of line: the push's
	//! usual path stays short.
	[[gnu::noinline, gnu::cold]] void waitForRoom(add_queue_t &queue);

	//! processReadyTasks from the add queue first on, which is not empty.
	void drainAddQueues(size_t first, bool fromServer);

	//! Server only: one serving pass over the waiters in arrival order,
	//! each released with the task found for it.  With spendBudget, a step
	//! that finds nothing spends the busy-iteration budget (and releases the
	//! waiter with null once it is spent) and ends the pass; without, it
	//! ends the pass at once and leaves the waiter first in line.  Returns
	//! whether some waiter got a task.
	inline bool serveWaiters(bool spendBudget)
	{
		return !_lock.empty() && serveQueuedWaiters(spendBudget);
	}

	//! serveWaiters once some thread waits.
	bool serveQueuedWaiters(bool spendBudget);

protected:
	//! The delegation protocol: the caller either is served a result or
	//! becomes the server.  Returns a task for the compute place, or null.
	Task *getTask(ComputePlace *computePlace);

	//! For tests and device types: numNUMAMemoryPlaces host NUMA places
	//! (add queues = that + 1) and the busy-iteration budget.
	SyncScheduler(uint64_t totalComputePlaces, kordo_device_t deviceType, size_t numNUMAMemoryPlaces, size_t busyIterations);

public:
	//! Add queues from the host's NUMA memory places, the budget from the
	//! CPU manager's policy.
	SyncScheduler(uint64_t totalComputePlaces, kordo_device_t deviceType);

	SyncScheduler(const SyncScheduler &) = delete;
	SyncScheduler &operator=(const SyncScheduler &) = delete;

	//! No thread may be inside; every queue must be empty.
	virtual ~SyncScheduler();

	virtual kordo_device_t getDeviceType() const
	{
		return _deviceType;
	}

	//! A task for the compute place (of this scheduler's type), or null.
	virtual Task *getReadyTask(ComputePlace *computePlace) = 0;

	virtual const char *getName() const = 0;

	//! The compute place whose index is the participant index.
	virtual ComputePlace *getComputePlace(uint64_t index) const = 0;

	//! Whether a server that found nothing for itself must leave.
	virtual bool mustStopServingTasks(ComputePlace *computePlace) const = 0;

	//! Runs after the server released the lock.
	virtual void postServingTasks(ComputePlace *computePlace, Task *task) = 0;

	//! Any thread: queues one ready task (see addReadyTasks).
	inline void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint)
	{
		addReadyTasks(&task, 1, computePlace, hint);
	}

	//! Any thread: queues count non-null tasks made ready on computePlace
	//! (a CPU, or null for a thread without one), all with one hint.
	//! Returns once they sit in an add queue; never waits for a consumer.
	void addReadyTasks(Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint);

	//! Whether some thread is now serving; any thread, lock-free.
	inline bool isServingTasks() const
	{
		// Sequentially consistent: a worker about to park its CPU reads it
		// after raising the CPU manager's idle count, and the server clears
		// it before reading that count (the CPU manager's comment); nothing
		// else is published through the flag.
		return _servingTasks.load(std::memory_order_seq_cst);
	}

	//! The capacity of each add queue.
	inline size_t getAddQueueCapacity() const
	{
		return _addQueueCapacity;
	}

	//! The number of add queues.
	inline size_t getNumAddQueues() const
	{
		return _totalAddQueues;
	}

	inline UnsyncScheduler *getUnsyncScheduler() const
	{
		return _scheduler;
	}
};

#endif // KORDO_SYNC_SCHEDULER_HPP
