/*
 * Builds the host's ready queues from a NUMA layout and hands out tasks, due timed ones before
 * regular ones. fromHost gathers the layout, the constructor turns it into one slot per domain,
 * and getReadyTask tries the deadline queue and then regularGetReadyTask. Nothing here locks;
 * SyncScheduler makes its calls under its own lock.
 */
#include <cassert>

#include "HostUnsyncScheduler.hpp"
#include "hardware/HardwareInfo.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "memory/numa/NUMAManager.hpp"
#include "scheduling/ready-queues/DeadlineQueue.hpp"
#include "scheduling/ready-queues/ReadyQueueDeque.hpp"
#include "scheduling/ready-queues/ReadyQueueMap.hpp"

HostQueueLayout HostQueueLayout::fromHost()
{
	HostQueueLayout layout;
	layout._numQueues = NUMAManager::getNumTrackedNUMANodes();
	layout._validNodes.resize(layout._numQueues);
	for (size_t i = 0; i < layout._numQueues; ++i)
		layout._validNodes[i] = NUMAManager::isValidNUMA(i);

	layout._distances = nullptr;
	// Distances matter only for choosing another domain to take from, so a single domain keeps
	// null. The table must be a full square: 2 domains need 4 entries.
	if (layout._numQueues > 1) {
		const std::vector<uint64_t> &distances = HardwareInfo::getNUMADistances();
		assert(distances.size() >= layout._numQueues * layout._numQueues);
		// Only the address is kept, so the vector must not reallocate while the scheduler lives.
		layout._distances = distances.data();
	}
	return layout;
}

HostUnsyncScheduler::HostUnsyncScheduler(SchedulingPolicy policy, bool enablePriority) :
	HostUnsyncScheduler(policy, enablePriority, HostQueueLayout::fromHost())
{
}

HostUnsyncScheduler::HostUnsyncScheduler(SchedulingPolicy policy, bool enablePriority, const HostQueueLayout &layout) :
	UnsyncScheduler(policy, enablePriority)
{
	_deadlineTasks = new DeadlineQueue(policy);

	_numQueues = layout._numQueues;
	assert(_numQueues >= 1);
	assert(_numQueues == 1 || layout._distances != nullptr);
	_distances = layout._distances;

	// A domain without a queue still keeps its slot, so indexes match domain numbers: with valid
	// nodes {true, false, true}, slot 1 is null and slot 2 serves domain 2.
	_queues = (ReadyQueue **) MemoryAllocator::alloc(_numQueues * sizeof(ReadyQueue *));
	for (size_t i = 0; i < _numQueues; ++i) {
		const bool exists = (_numQueues == 1) || (i < layout._validNodes.size() && layout._validNodes[i]);
		if (!exists)
			_queues[i] = nullptr;
		else if (enablePriority)
			_queues[i] = new ReadyQueueMap(policy);
		else
			_queues[i] = new ReadyQueueDeque(policy);
	}

#ifndef NDEBUG
	bool anyQueue = false;
	for (size_t i = 0; i < _numQueues; ++i)
		anyQueue = anyQueue || (_queues[i] != nullptr);
	assert(anyQueue && "some NUMA domain has a ready queue");
#endif
}

HostUnsyncScheduler::~HostUnsyncScheduler()
{
	assert(_deadlineTasks != nullptr);
	delete _deadlineTasks;
	_deadlineTasks = nullptr;
}

Task *HostUnsyncScheduler::getReadyTask(ComputePlace *computePlace)
{
	assert(computePlace != nullptr);
	assert(_deadlineTasks != nullptr);

	// Takes at most one due task per call; regular tasks wait while this queue keeps yielding.
	Task *task = _deadlineTasks->getReadyTask(computePlace);
	if (task != nullptr)
		return task;

	return regularGetReadyTask(computePlace);
}
