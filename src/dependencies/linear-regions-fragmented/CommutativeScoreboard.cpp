#include <cassert>
#include <vector>

#include "CommutativeScoreboard.hpp"
#include "DataAccessRegistrationInternals.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

CommutativeScoreboard::lock_t CommutativeScoreboard::_lock;

namespace {
	struct HeldRegion {
		Task *_task;
		DataAccessRegion _region;
	};

	// Both under CommutativeScoreboard::_lock.
	std::vector<HeldRegion, TemplateAllocator<HeldRegion>> _held;
	// Vectors: a deque allocates when constructed, during the library's
	// static initialisation, before the instrumentation has begun.
	std::vector<Task *, TemplateAllocator<Task *>> _waiting;

	//! Acquires every strong commutative region of task, or nothing.
	bool tryAcquire(Task *task)
	{
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		std::vector<DataAccessRegion, TemplateAllocator<DataAccessRegion>> wanted;

		accessStructures._lock.lock();
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			if ((position->getType() == COMMUTATIVE_ACCESS_TYPE) && !position->isWeak())
				wanted.push_back(position->getAccessRegion());
			return true;
		});
		accessStructures._lock.unlock();

		for (const DataAccessRegion &region : wanted) {
			for (const HeldRegion &held : _held) {
				if (!region.intersect(held._region).empty())
					return false;
			}
		}
		for (const DataAccessRegion &region : wanted)
			_held.push_back(HeldRegion {task, region});
		return true;
	}

	//! Drops the part of task's held regions that region covers.
	void release(Task *task, const DataAccessRegion &region)
	{
		std::vector<HeldRegion, TemplateAllocator<HeldRegion>> remaining;
		for (const HeldRegion &held : _held) {
			if ((held._task != task) || region.intersect(held._region).empty()) {
				remaining.push_back(held);
				continue;
			}
			held._region.processIntersectingFragments(region,
				[&](const DataAccessRegion &outside) { remaining.push_back(HeldRegion {task, outside}); },
				[](const DataAccessRegion &) {},
				[](const DataAccessRegion &) {});
		}
		_held.swap(remaining);
	}
}

bool CommutativeScoreboard::addAndEvaluateTask(Task *task, CPUDependencyData &)
{
	assert(task != nullptr);
	if (tryAcquire(task))
		return true;
	_waiting.push_back(task);
	return false;
}

void CommutativeScoreboard::processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData)
{
	for (const CPUDependencyData::TaskAndRegion &released : hpDependencyData._releasedCommutativeRegions)
		release(released._task, released._region);
	hpDependencyData._releasedCommutativeRegions.clear();

	// Arrival order; a task that still cannot have its regions does not
	// hold back a later one that needs other regions.
	std::vector<Task *, TemplateAllocator<Task *>> stillWaiting;
	for (Task *task : _waiting) {
		if (tryAcquire(task))
			hpDependencyData._satisfiedOriginators.push_back(task);
		else
			stillWaiting.push_back(task);
	}
	_waiting.swap(stillWaiting);
}

bool CommutativeScoreboard::empty()
{
	_lock.lock();
	bool result = _held.empty() && _waiting.empty();
	_lock.unlock();
	return result;
}
