#ifndef KORDO_COMMUTATIVE_SCOREBOARD_HPP
#define KORDO_COMMUTATIVE_SCOREBOARD_HPP

#include <functional>
#include <set>
#include <vector>

#include "CPUDependencyData.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "dependencies/linear-regions/LinearRegionMap.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class Task;

namespace CommutativeScoreboardEntries {
	//! Tasks ordered by address.
	typedef std::set<Task *, std::less<Task *>, TemplateAllocator<Task *>> task_set_t;

	//! One byte range of the scoreboard.  Copying copies the holder, the
	//! participants and the nesting mark, which is what each piece of a split
	//! keeps.
	struct entry_t {
		DataAccessRegion _region;
		//! The participant that holds the range, null while it is available.
		//! A descendant of the holder may take it over (a task's hold covers
		//! its children, which it may wait for); the range goes back to the
		//! holder beneath when it gives it back.
		Task *_holder;
		//! The holders beneath _holder, outermost first; empty (and so
		//! allocating nothing) unless descendants took the range over.  Kept
		//! by name, not found through the tasks: a released range's task may
		//! be gone by the time the release is processed.
		std::vector<Task *, TemplateAllocator<Task *>> _beneath;
		//! Every holder and every task waiting for the range.
		task_set_t _participants;
		//! A task joined while one of its ancestors took part: a waiting task
		//! may then take the range from its ancestor, so a failure of another
		//! waiting task says nothing of it.  Kept until the entry goes.
		bool _nested;

		entry_t(const DataAccessRegion &region) :
			_region(region), _holder(nullptr), _beneath(), _participants(), _nested(false)
		{
		}

		entry_t(const entry_t &other) = default;

		inline bool available() const
		{
			return _holder == nullptr;
		}

		inline DataAccessRegion &getAccessRegion()
		{
			return _region;
		}

		inline const DataAccessRegion &getAccessRegion() const
		{
			return _region;
		}
	};
}

//! The mutual exclusion of strong commutative accesses.
//!
//! Commutative satisfiability passes from one commutative access to the next
//! at once, so several sibling tasks with commutative accesses over the same
//! bytes become ready together; the scoreboard lets only one of them run over
//! any byte at a time, in whatever order they come.  It is one process-wide
//! map of non-overlapping byte ranges (entries).  Each entry lists its
//! participants: the task that holds it, if it is unavailable, and the tasks
//! that wait for it.
//!
//! Algorithm: a task must hold every entry under its strong commutative
//! accesses before it may run, and it takes them all or none.  An entry held
//! by an ancestor of the task counts as available to it: the task takes it
//! over and the ancestor gets it back afterwards, so a commutative parent's
//! children run under its hold while they still exclude each other and every
//! task that is not their descendant.  Offering a task (addAndEvaluateTask)
//! splits the entries at the edges of its regions, creates entries for
//! uncovered bytes, joins every piece as a participant and tries to acquire
//! them in address order; on the first failure it keeps joining but
//! acquires nothing more, and gives back what it took.  When a holder's
//! regions are released, the pieces under them lose it as a participant and
//! go back to the holder's nearest ancestor among the participants, or
//! become available (or are erased when nobody is left), and the remaining
//! participants are re-evaluated in address order; each one that acquires
//! everything is made ready through _satisfiedOriginators.  A task that
//! fails in a release step drops from that step the other participants of
//! the piece it failed on, which cannot take it either (save descendants of
//! its holder, on pieces marked nested); they are re-evaluated when that
//! piece is released.
//!
//! Why no task waits forever: a task only waits on an entry that a task
//! other than its ancestors holds, and every holder is running (it holds
//! everything it needs), so it releases the entry in the end: a holder waits
//! only for its own descendants, which never wait for it.  Releasing
//! re-evaluates every remaining participant of the released pieces except
//! those dropped behind a task that failed, and each of those waits for a
//! piece that a running task holds and will release.  (Dropping also the
//! participants of the pieces after the failing one, which may be
//! available, could leave one waiting for a release that never comes while
//! a holder waits for it.)  Because acquisition is all or nothing, no task
//! holds part of what it needs while waiting, so no two tasks can deadlock
//! on entries.
//!
//! Roles and locking: _lock guards _map and every entry.  The dependency
//! engine takes it around each call (every operation below assumes it is
//! held), never while holding a task's access lock; while holding it the
//! scoreboard takes the access lock of the one task it evaluates, so the
//! order is always scoreboard before task.  The scratch record passed in
//! belongs to the calling compute place, so its queues need no lock.
struct CommutativeScoreboard {
	typedef PaddedTicketSpinLock<unsigned short, 64> lock_t;
	typedef CommutativeScoreboardEntries::entry_t entry_t;
	//! Entries on which a candidate of the current release step failed, or
	//! that came after its failure.
	typedef std::vector<entry_t *, TemplateAllocator<entry_t *>> blocked_entries_t;
	typedef LinearRegionMap<entry_t> map_t;

	//! First come, first served, alone in its cache line.
	static lock_t _lock;
	//! The entries, by start address; under _lock.  Allocates nothing until
	//! the first commutative task arrives.
	static map_t _map;

	//! With _lock held, for a ready task that has strong commutative
	//! accesses (_totalCommutativeBytes is not 0): true when it now holds
	//! every entry under those accesses and may run.  On false it holds
	//! nothing, stays a participant of every entry it needs, and is appended
	//! to _satisfiedOriginators by a later processReleasedCommutativeRegions.
	//! Takes and releases the task's access lock; the record's
	//! acquired-entries queue must be empty, and is again on return.
	static bool addAndEvaluateTask(Task *task, CPUDependencyData &hpDependencyData);

	//! With _lock held, when _releasedCommutativeRegions is not empty: gives
	//! back every (task, region) of it, which that task must hold, then
	//! re-evaluates the waiting tasks of the released ranges and appends each
	//! one that now holds everything to _satisfiedOriginators.  Empties
	//! _releasedCommutativeRegions.
	static void processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData);

	//! Whether no entry exists (nothing held, nobody waiting).  Takes _lock;
	//! for tests and checks at shutdown.
	static bool empty();

private:
	//! True, and task becomes the entry's holder, when the entry was
	//! available or held by an ancestor of task.
	static bool acquireEntry(entry_t &entry, Task *task);

	//! One candidate of a release step, re-evaluated as described above;
	//! the pieces whose other participants are dropped from the step are
	//! appended to blocked.
	static void evaluateCompetingTask(Task *task, CPUDependencyData &hpDependencyData, blocked_entries_t &blocked);

	//! Gives every entry of the acquired-entries queue, which task took,
	//! back to whoever held it before.
	static void giveBackAcquiredEntries(Task *task, CPUDependencyData &hpDependencyData);

	//! The holder gives the entry back to the holder beneath, if any.
	static void popHolder(entry_t &entry);
};

#endif // KORDO_COMMUTATIVE_SCOREBOARD_HPP
