#ifndef KORDO_CPU_DEPENDENCY_DATA_HPP
#define KORDO_CPU_DEPENDENCY_DATA_HPP

#include <atomic>
#include <cassert>

#include <boost/dynamic_bitset.hpp>

#include "DataAccessLink.hpp"
#include "ScratchQueue.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class MemoryPlace;
class ReductionInfo;
class Task;
struct DataAccess;

namespace CommutativeScoreboardEntries {
	struct entry_t;
}

//! The scratch record of every entry point of the dependency engine.
//!
//! Work that must not be done under a task's access lock (updates of other
//! tasks' objects, ready tasks, disposals) is queued here and drained after
//! the lock is released.  A record belongs to one thread at a time: the one
//! running on its compute place, the external thread that owns it, or the
//! caller that built it on its stack.  _inUse catches reuse while a record
//! is claimed; it is not a lock.
struct CPUDependencyData {
	typedef boost::dynamic_bitset<unsigned long, TemplateAllocator<unsigned long>> reduction_slot_set_t;

	//! A deferred update of every object that _target names over _region.
	struct UpdateOperation {
		DataAccessLink _target;
		DataAccessRegion _region;

		bool _makeReadSatisfied;
		bool _makeWriteSatisfied;
		bool _makeConcurrentSatisfied;
		bool _makeCommutativeSatisfied;
		//! Given with read satisfiability.
		const MemoryPlace *_location;

		bool _makeTopmost;
		bool _makeTopLevel;

		bool _setReductionInfo;
		//! Given with _setReductionInfo; may be null.
		ReductionInfo *_reductionInfo;

		reduction_slot_set_t _reductionSlotSet;

		UpdateOperation() :
			_target(), _region(),
			_makeReadSatisfied(false), _makeWriteSatisfied(false),
			_makeConcurrentSatisfied(false), _makeCommutativeSatisfied(false),
			_location(nullptr),
			_makeTopmost(false), _makeTopLevel(false),
			_setReductionInfo(false), _reductionInfo(nullptr),
			_reductionSlotSet()
		{
		}

		UpdateOperation(DataAccessLink const &target, DataAccessRegion const &region) :
			_target(target), _region(region),
			_makeReadSatisfied(false), _makeWriteSatisfied(false),
			_makeConcurrentSatisfied(false), _makeCommutativeSatisfied(false),
			_location(nullptr),
			_makeTopmost(false), _makeTopLevel(false),
			_setReductionInfo(false), _reductionInfo(nullptr),
			_reductionSlotSet()
		{
		}

		UpdateOperation(const UpdateOperation &) = default;
		UpdateOperation &operator=(const UpdateOperation &) = default;
		UpdateOperation(UpdateOperation &&) = default;
		UpdateOperation &operator=(UpdateOperation &&) = default;

		//! No flag and no slot set; the location and the reduction state do
		//! not count.
		inline bool empty() const
		{
			return !_makeReadSatisfied && !_makeWriteSatisfied
				&& !_makeConcurrentSatisfied && !_makeCommutativeSatisfied
				&& !_makeTopmost && !_makeTopLevel
				&& !_setReductionInfo
				&& (_reductionSlotSet.size() == 0);
		}
	};

	struct TaskAndRegion {
		Task *_task;
		DataAccessRegion _region;

		TaskAndRegion(Task *task, const DataAccessRegion &region) :
			_task(task), _region(region)
		{
		}
	};

	typedef ScratchQueue<Task *> satisfied_originator_list_t;
	typedef ScratchQueue<UpdateOperation> delayed_operations_t;
	typedef ScratchQueue<Task *> removable_task_list_t;
	typedef ScratchQueue<CommutativeScoreboardEntries::entry_t *> acquired_commutative_scoreboard_entries_t;
	typedef ScratchQueue<TaskAndRegion> released_commutative_regions_t;
	typedef ScratchQueue<DataAccess *> satisfied_taskwait_accesses_t;
	typedef ScratchQueue<Task *> delayed_release_task_list_t;

	//! Tasks that became ready.
	satisfied_originator_list_t _satisfiedOriginators;
	//! Ready tasks that must still win their commutative entries.
	satisfied_originator_list_t _satisfiedCommutativeOriginators;
	//! Updates of objects of other tasks, or of the task's own fragments.
	delayed_operations_t _delayedOperations;
	//! Tasks whose last removal blocker went away.
	removable_task_list_t _removableTasks;
	//! Used by the commutative scoreboard.
	acquired_commutative_scoreboard_entries_t _acquiredCommutativeScoreboardEntries;
	//! Commutative regions whose task is done with them.
	released_commutative_regions_t _releasedCommutativeRegions;
	//! Taskwait fragments whose data is ready.
	satisfied_taskwait_accesses_t _completedTaskwaits;
	//! Finished tasks with a delayed release whose last taskwait fragment
	//! went away: their release is completed, they are never rescheduled.
	delayed_release_task_list_t _delayedReleaseTasks;

	//! Set and cleared by compare-and-exchange around every claiming entry
	//! point, only to catch a record used twice at once.
	std::atomic<bool> _inUse;

	CPUDependencyData() :
		_satisfiedOriginators(),
		_satisfiedCommutativeOriginators(),
		_delayedOperations(),
		_removableTasks(),
		_acquiredCommutativeScoreboardEntries(),
		_releasedCommutativeRegions(),
		_completedTaskwaits(),
		_delayedReleaseTasks(),
		_inUse(false)
	{
	}

	CPUDependencyData(const CPUDependencyData &) = delete;
	CPUDependencyData &operator=(const CPUDependencyData &) = delete;

	~CPUDependencyData()
	{
		assert(empty());
	}

	//! Every queue but the released commutative regions is empty.
	inline bool empty() const
	{
		return _satisfiedOriginators.empty()
			&& _satisfiedCommutativeOriginators.empty()
			&& _delayedOperations.empty()
			&& _removableTasks.empty()
			&& _acquiredCommutativeScoreboardEntries.empty()
			&& _completedTaskwaits.empty()
			&& _delayedReleaseTasks.empty();
	}

	//! Kept for the host information, which sizes per-NUMA counters that
	//! this engine does not keep.
	inline void initBytesInNUMA(int)
	{
	}

	//! Claims the record; false when it was claimed already.  Relaxed: the
	//! flag only detects misuse by the one thread that owns the record; it
	//! orders nothing.
	inline bool claim()
	{
		bool expected = false;
		return _inUse.compare_exchange_strong(expected, true, std::memory_order_relaxed);
	}

	//! Gives the claim back; false when the record was not claimed.
	inline bool release()
	{
		bool expected = true;
		return _inUse.compare_exchange_strong(expected, false, std::memory_order_relaxed);
	}
};

#endif // KORDO_CPU_DEPENDENCY_DATA_HPP
