#include <algorithm>
#include <cassert>
#include <functional>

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

	//! The participants of one released piece still to be visited.
	struct CandidateStream {
		CommutativeScoreboard::entry_t *_entry;
		CommutativeScoreboardEntries::task_set_t::iterator _next;

		inline Task *front() const
		{
			return *_next;
		}

		inline bool exhausted() const
		{
			return _next == _entry->_participants.end();
		}
	};

	//! Orders a heap of streams by their next task, lowest address on top.
	struct LaterFront {
		inline bool operator()(const CandidateStream &a, const CandidateStream &b) const
		{
			return std::less<Task *>()(b.front(), a.front());
		}
	};

	bool isBlocked(CommutativeScoreboard::blocked_entries_t::const_iterator first, CommutativeScoreboard::blocked_entries_t::const_iterator last,
		const CommutativeScoreboard::entry_t *entry)
	{
		return std::find(first, last, entry) != last;
	}

	//! Whether ancestor is the parent of task, or its parent's parent, and so
	//! on.  Ancestors outlive their descendants.
	bool isAncestor(const Task *ancestor, const Task *task)
	{
		for (const Task *current = task->getParent(); current != nullptr; current = current->getParent()) {
			if (current == ancestor)
				return true;
		}
		return false;
	}

	//! The nearest ancestor of task among the entry's participants, null for
	//! none.  Task must be alive: it is joining.
	Task *nearestParticipatingAncestor(const CommutativeScoreboard::entry_t &entry, const Task *task)
	{
		for (Task *current = task->getParent(); current != nullptr; current = current->getParent()) {
			if (entry._participants.count(current) != 0)
				return current;
		}
		return nullptr;
	}

	//! Whether task holds the entry, on top or beneath a descendant.  Does not
	//! read the task, which may be gone.
	bool holds(const CommutativeScoreboard::entry_t &entry, const Task *task)
	{
		return !entry.available()
			&& ((entry._holder == task) || (std::find(entry._beneath.begin(), entry._beneath.end(), task) != entry._beneath.end()));
	}

	//! Joins task to the entry's participants, marking the entry when one of
	//! the task's ancestors takes part already.
	void addParticipant(CommutativeScoreboard::entry_t &entry, Task *task)
	{
		if (!entry._nested && (nearestParticipatingAncestor(entry, task) != nullptr))
			entry._nested = true;
		entry._participants.insert(task);
	}

	//! Whether task waits for a piece on which a task evaluated before it in
	//! this step failed, and cannot take it either.
	bool isDropped(const CommutativeScoreboard::blocked_entries_t &blocked, Task *task)
	{
		for (const CommutativeScoreboard::entry_t *entry : blocked) {
			if (entry->_participants.count(task) == 0)
				continue;
			if (!entry->_nested || entry->available() || !isAncestor(entry->_holder, task))
				return true;
		}
		return false;
	}

	// Scratch space of one release step, kept between steps so that a step
	// seldom allocates; under CommutativeScoreboard::_lock, empty between steps.
	std::vector<CandidateStream, TemplateAllocator<CandidateStream>> _streams;
	CommutativeScoreboard::blocked_entries_t _blocked;
}

bool CommutativeScoreboard::acquireEntry(entry_t &entry, Task *task)
{
	assert(!holds(entry, task) && "a task acquires a scoreboard entry it holds");
	if (!entry.available()) {
		if (!isAncestor(entry._holder, task))
			return false;
		entry._beneath.push_back(entry._holder);
	}
	entry._holder = task;
	return true;
}

void CommutativeScoreboard::popHolder(entry_t &entry)
{
	if (entry._beneath.empty()) {
		entry._holder = nullptr;
	} else {
		entry._holder = entry._beneath.back();
		entry._beneath.pop_back();
	}
}

void CommutativeScoreboard::giveBackAcquiredEntries([[maybe_unused]] Task *task, CPUDependencyData &hpDependencyData)
{
	for (entry_t *entry : hpDependencyData._acquiredCommutativeScoreboardEntries) {
		assert((entry != nullptr) && "an acquired scoreboard entry is missing");
		assert((entry->_holder == task) && "an acquired scoreboard entry is not held by its taker");
		popHolder(*entry);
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
		addParticipant(entry, task);
		if (successful) {
			successful = acquireEntry(entry, task);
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
		giveBackAcquiredEntries(task, hpDependencyData);
	hpDependencyData._acquiredCommutativeScoreboardEntries.clear();
	accessStructures._lock.unlock();

	return successful;
}

void CommutativeScoreboard::evaluateCompetingTask(Task *task, CPUDependencyData &hpDependencyData, blocked_entries_t &blocked)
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
			addParticipant(entry, task);

			if (successful) {
				successful = acquireEntry(entry, task);
				if (successful) {
					hpDependencyData._acquiredCommutativeScoreboardEntries.push_back(&entry);
				} else if (!isBlocked(blocked.cbegin(), blocked.cend(), &entry)) {
					// The others waiting here cannot get this piece in this step
					// either (unless it is nested and they descend from its
					// holder): leave them for its release.  The pieces after it
					// may be free, and their other participants may take them.
					blocked.push_back(&entry);
				}
			}
			return true;
		});
	});

	if (successful) {
		hpDependencyData._satisfiedOriginators.push_back(task);
	} else {
		giveBackAcquiredEntries(task, hpDependencyData);
	}
	hpDependencyData._acquiredCommutativeScoreboardEntries.clear();
	accessStructures._lock.unlock();
}

void CommutativeScoreboard::processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData)
{
	// The candidates are the remaining participants of the released pieces.
	// Rather than being copied into one ordered set, they are visited in
	// address order by merging the pieces' own ordered participant sets.
	// Dropping the other participants of a piece on which a candidate fails
	// is recording the piece as blocked: a later candidate is skipped when
	// it participates in a blocked piece, and a released piece that becomes
	// blocked leaves the merge with all its remaining participants.  So a
	// release step costs a few steps per candidate evaluated, not per task
	// waiting.  Entries are neither split nor erased while candidates are
	// evaluated (every participant covers each of its entries whole), so the
	// streams stay valid.
	assert(_streams.empty());
	assert(_blocked.empty());

	for (const CPUDependencyData::TaskAndRegion &released : hpDependencyData._releasedCommutativeRegions) {
		Task *releasingTask = released._task;
		const DataAccessRegion &region = released._region;
		assert(releasingTask != nullptr);

		_map.processIntersecting(region, [&](map_t::iterator position) -> bool {
			position = pieceInside(position, region);
			entry_t &entry = *position;

			assert(holds(entry, releasingTask) && "a released commutative range was not held by the releasing task");

			// Only a nested piece is released twice in one step (by a holder,
			// then by an ancestor beneath it): its stream starts afresh.
			bool hadStream = false;
			if (entry._nested) {
				size_t before = _streams.size();
				_streams.erase(std::remove_if(_streams.begin(), _streams.end(),
					[&](const CandidateStream &stream) { return stream._entry == &entry; }), _streams.end());
				hadStream = (_streams.size() != before);
			}

			[[maybe_unused]] size_t removed = entry._participants.erase(releasingTask);
			assert((removed == 1) && "a released commutative range was not the releasing task's");

			// An ancestor of the holder that ends its hold beneath it changes
			// nothing for those waiting.
			bool holderChanged = false;
			if (entry._holder == releasingTask) {
				popHolder(entry);
				holderChanged = true;
			} else {
				entry._beneath.erase(std::find(entry._beneath.begin(), entry._beneath.end(), releasingTask));
			}

			if (entry._participants.empty()) {
				assert(entry.available());
				_map.erase(position);
			} else if (holderChanged || hadStream) {
				_streams.push_back(CandidateStream {&entry, entry._participants.begin()});
			}
			return true;
		});
	}

	std::make_heap(_streams.begin(), _streams.end(), LaterFront());
	while (!_streams.empty()) {
		Task *candidate = _streams.front().front();
		const entry_t *from = _streams.front()._entry;

		// Moves every stream past the candidate; exhausted streams leave.
		while (!_streams.empty() && (_streams.front().front() == candidate)) {
			std::pop_heap(_streams.begin(), _streams.end(), LaterFront());
			CandidateStream &stream = _streams.back();
			++stream._next;
			if (stream.exhausted())
				_streams.pop_back();
			else
				std::push_heap(_streams.begin(), _streams.end(), LaterFront());
		}

		// A holder beneath the descendant that gave the piece back is running.
		if (isDropped(_blocked, candidate) || holds(*from, candidate))
			continue;

		const size_t alreadyBlocked = _blocked.size();
		evaluateCompetingTask(candidate, hpDependencyData, _blocked);

		// Streams of the pieces this evaluation blocked hold only dropped
		// tasks, unless the pieces are nested.
		if (_blocked.size() != alreadyBlocked) {
			blocked_entries_t::const_iterator newlyBlocked = _blocked.begin() + alreadyBlocked;
			size_t before = _streams.size();
			_streams.erase(std::remove_if(_streams.begin(), _streams.end(),
				[&](const CandidateStream &stream) {
					return !stream._entry->_nested && isBlocked(newlyBlocked, _blocked.cend(), stream._entry);
				}), _streams.end());
			if (_streams.size() != before)
				std::make_heap(_streams.begin(), _streams.end(), LaterFront());
		}
	}

	_blocked.clear();
	hpDependencyData._releasedCommutativeRegions.clear();
}

bool CommutativeScoreboard::empty()
{
	_lock.lock();
	bool result = _map.empty();
	_lock.unlock();
	return result;
}
