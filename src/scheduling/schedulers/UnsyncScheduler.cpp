/*
 * Spreads ready tasks over per-NUMA-node queues and picks the next one for a compute place, trying
 * its own node before stealing. Tasks with the deadline hint bypass these queues and go to
 * _deadlineTasks. The constructor leaves the queue array empty, so a derived class must set up
 * _queues and _numQueues before tasks are added or requested.
 */
#include <cassert>

#include "UnsyncScheduler.hpp"
#include "dependencies/DataTrackingSupport.hpp"
#include "hardware/places/CPU.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/ready-queues/DeadlineQueue.hpp"
#include "tasks/Task.hpp"

UnsyncScheduler::UnsyncScheduler(SchedulingPolicy, bool enablePriority) :
	_queues(nullptr),
	_numQueues(0),
	_roundRobinQueues(0),
	_deadlineTasks(nullptr),
	_enablePriority(enablePriority),
	_distances(nullptr)
{
}

UnsyncScheduler::~UnsyncScheduler()
{
	for (size_t i = 0; i < _numQueues; ++i) {
		if (_queues[i] != nullptr)
			delete _queues[i];
	}
	if (_queues != nullptr)
		MemoryAllocator::free(_queues, _numQueues * sizeof(ReadyQueue *));
}

void UnsyncScheduler::addReadyTask(Task *task, ComputePlace *, ReadyTaskHint hint)
{
	assert(task != nullptr);

	if (hint == DEADLINE_TASK_HINT) {
		assert(task->hasDeadline());
		assert(_deadlineTasks != nullptr);
		_deadlineTasks->addReadyTask(task, true);
		return;
	}

	regularAddReadyTask(task, hint == UNBLOCKED_TASK_HINT);
}

void UnsyncScheduler::regularAddReadyTask(Task *task, bool unblocked)
{
	uint64_t index = task->getNUMAHint();
	if (index == (uint64_t) -1) {
		// Some queue exists, so this ends within one round.
		do {
			// The cursor moves on even past a null entry: with 3 queues, none at 1 and the cursor
			// at 1, index 1 is skipped, 2 is chosen and the cursor wraps to 0.
			index = _roundRobinQueues;
			_roundRobinQueues = (index + 1) % _numQueues;
		} while (_queues[index] == nullptr);
	}

	assert(index < _numQueues);
	assert(_queues[index] != nullptr);
	_queues[index]->addReadyTask(task, unblocked);
}

Task *UnsyncScheduler::regularGetReadyTask(ComputePlace *computePlace)
{
	size_t ownIndex = 0;
	// A single queue serves any compute place from index 0, so the cast to CPU happens only with
	// several queues.
	if (_numQueues > 1) {
		assert(computePlace != nullptr);
		assert(computePlace->getType() == kordo_host_device);
		ownIndex = static_cast<CPU *>(computePlace)->getNumaNodeId();
		assert(ownIndex < _numQueues);
	}

	if (_queues[ownIndex] != nullptr) {
		Task *task = _queues[ownIndex]->getReadyTask(computePlace);
		if (task != nullptr)
			return task;
	}

	if (_numQueues == 1)
		return nullptr;

	return stealReadyTask(computePlace, ownIndex);
}

Task *UnsyncScheduler::stealReadyTask(ComputePlace *computePlace, size_t ownIndex)
{
	assert(_distances != nullptr);
	assert(ownIndex < _numQueues);

	const double distanceThreshold = DataTrackingSupport::getDistanceThreshold();
	const double loadThreshold = DataTrackingSupport::getLoadThreshold();

	uint64_t bestScore = 0;
	size_t chosen = _numQueues;

	for (size_t q = 0; q < _numQueues; ++q) {
		if (q == ownIndex || _queues[q] == nullptr)
			continue;

		const size_t load = _queues[q]->getNumReadyTasks();
		if (load == 0)
			continue;

		const uint64_t distance = _distances[q * _numQueues + ownIndex];
		// The first queue both near and loaded enough ends the scan, even if an earlier one scored
		// higher.
		if ((double) distance < distanceThreshold && (double) load > loadThreshold) {
			chosen = q;
			break;
		}

		assert(distance != 0 && "two NUMA domains at distance 0");
		const uint64_t score = 100 / distance + (uint64_t) load / 5;
		// Integer divisions: distance 20 with 12 tasks scores 5 + 2 = 7, distance 10 with 4 tasks
		// scores 10 + 0. Using >= lets a score of 0 still be chosen, and ties go to the higher
		// index.
		if (score >= bestScore) {
			chosen = q;
			bestScore = score;
		}
	}

	if (chosen == _numQueues)
		return nullptr;

	Task *task = _queues[chosen]->getReadyTask(computePlace);
	assert(task != nullptr && "the chosen queue had tasks");
	return task;
}
