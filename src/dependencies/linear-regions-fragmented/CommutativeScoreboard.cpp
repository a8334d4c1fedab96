#include <cassert>

#include "CommutativeScoreboard.hpp"
#include "DataAccess.hpp"
#include "TaskDataAccesses.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"
#include "dependencies/linear-regions/LinearRegionMapImplementation.hpp"
#include "tasks/Task.hpp"

CommutativeScoreboard::lock_t CommutativeScoreboard::_lock;
CommutativeScoreboard::map_t CommutativeScoreboard::_map;

namespace {
	//! Calls processor(region) for the region of every strong commutative
	//! access of the task, in address order.  The task's access lock is held.
	template <typename ProcessorType>
	void forEachStrongCommutativeRegion(TaskDataAccesses &accessStructures, ProcessorType processor)
	{
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			if ((position->getType() == COMMUTATIVE_ACCESS_TYPE) && !position->isWeak())
				processor(position->getAccessRegion());
			return true;
		});
	}

	//! The piece of the entry at position inside region, splitting the entry
	//! at the region's edges when it reaches outside.
	CommutativeScoreboard::map_t::iterator pieceInside(CommutativeScoreboard::map_t::iterator position, const DataAccessRegion &region)
	{
		if (position->getAccessRegion().fullyContainedIn(region))
			return position;
		position = CommutativeScoreboard::_map.fragmentByIntersection(position, region, false);
		assert(position != CommutativeScoreboard::_map.end());
		return position;
	}
}

bool CommutativeScoreboard::acquireEntry(entry_t &entry)
{
	if (!entry._available)
		return false;
	entry._available = false;
	return true;
}

void CommutativeScoreboard::giveBackAcquiredEntries(CPUDependencyData &hpDependencyData)
{
	for (entry_t *entry : hpDependencyData._acquiredCommutativeScoreboardEntries) {
		assert((entry != nullptr) && "an acquired scoreboard entry is missing");
		assert(!entry->_available && "an acquired scoreboard entry is available");
		entry->_available = true;
	}
}

bool CommutativeScoreboard::addAndEvaluateTask(Task *task, CPUDependencyData &hpDependencyData)
{
	assert(task != nullptr);
	assert(hpDependencyData._acquiredCommutativeScoreboardEntries.empty());

	TaskDataAccesses &accessStructures = task->getDataAccesses();
	bool successful = true;

	// Joins the piece and, unless something failed already, acquires it.
	auto join = [&](entry_t &entry) {
		entry._participants.insert(task);
		if (successful) {
			successful = acquireEntry(entry);
			if (successful)
				hpDependencyData._acquiredCommutativeScoreboardEntries.push_back(&entry);
		}
	};

	accessStructures._lock.lock();
	// Read under the lock: splitting one of the task's objects, when a later
	// sibling overlaps part of it, adds to the count on the submitting thread.
	assert((accessStructures._totalCommutativeBytes != 0) && "a task without commutative accesses reached the scoreboard");
	forEachStrongCommutativeRegion(accessStructures, [&](const DataAccessRegion &region) {
		assert(!region.empty());
		// Never stops early: after a failure the task still joins every
		// remaining piece, so that their release re-evaluates it.
		_map.processIntersectingAndMissing(region,
			[&](map_t::iterator position) -> bool {
				join(*pieceInside(position, region));
				return true;
			},
			[&](const DataAccessRegion &missingRegion) -> bool {
				join(*_map.emplace(missingRegion));
				return true;
			});
	});

	if (!successful)
		giveBackAcquiredEntries(hpDependencyData);
	hpDependencyData._acquiredCommutativeScoreboardEntries.clear();
	accessStructures._lock.unlock();

	return successful;
}

void CommutativeScoreboard::evaluateCompetingTask(Task *task, CPUDependencyData &hpDependencyData, candidate_set_t &candidates)
{
	assert(task != nullptr);
	assert(hpDependencyData._acquiredCommutativeScoreboardEntries.empty());

	TaskDataAccesses &accessStructures = task->getDataAccesses();
	bool successful = true;

	accessStructures._lock.lock();
	// Read under the lock: splitting one of the task's objects, when a later
	// sibling overlaps part of it, adds to the count on the submitting thread.
	assert((accessStructures._totalCommutativeBytes != 0) && "a task without commutative accesses reached the scoreboard");
	forEachStrongCommutativeRegion(accessStructures, [&](const DataAccessRegion &region) {
		// The task joined entries over all of its regions when it was offered.
		_map.processIntersecting(region, [&](map_t::iterator position) -> bool {
			entry_t &entry = *pieceInside(position, region);
			entry._participants.insert(task);

			if (successful) {
				successful = acquireEntry(entry);
				if (successful)
					hpDependencyData._acquiredCommutativeScoreboardEntries.push_back(&entry);
			}

			// The others waiting here cannot get this piece in this step
			// either: leave them for the next release of a range they wait for.
			if (!successful && (candidates.size() > 1)) {
				for (Task *participant : entry._participants) {
					assert(participant != nullptr);
					if (participant != task)
						candidates.erase(participant);
				}
			}
			return true;
		});
	});

	if (successful) {
		hpDependencyData._satisfiedOriginators.push_back(task);
	} else {
		giveBackAcquiredEntries(hpDependencyData);
	}
	hpDependencyData._acquiredCommutativeScoreboardEntries.clear();
	accessStructures._lock.unlock();
}

void CommutativeScoreboard::processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData)
{
	candidate_set_t candidates;

	for (const CPUDependencyData::TaskAndRegion &released : hpDependencyData._releasedCommutativeRegions) {
		Task *releasingTask = released._task;
		const DataAccessRegion &region = released._region;
		assert(releasingTask != nullptr);

		_map.processIntersecting(region, [&](map_t::iterator position) -> bool {
			position = pieceInside(position, region);
			entry_t &entry = *position;

			[[maybe_unused]] size_t removed = entry._participants.erase(releasingTask);
			assert((removed == 1) && "a released commutative range was not the releasing task's");
			assert(!entry._available && "a released commutative range was not held");

			if (!entry._participants.empty()) {
				candidates.insert(entry._participants.begin(), entry._participants.end());
				entry._available = true;
			} else {
				_map.erase(position);
			}
			return true;
		});
	}

	// In address order; a candidate dropped by an earlier failure is skipped.
	// evaluateCompetingTask never drops the task it evaluates, so the next
	// candidate is the first one above it.
	candidate_set_t::iterator next = candidates.begin();
	while (next != candidates.end()) {
		Task *candidate = *next;
		evaluateCompetingTask(candidate, hpDependencyData, candidates);
		next = candidates.upper_bound(candidate);
	}

	candidates.clear();
	hpDependencyData._releasedCommutativeRegions.clear();
}

bool CommutativeScoreboard::empty()
{
	_lock.lock();
	bool result = _map.empty();
	_lock.unlock();
	return result;
}
