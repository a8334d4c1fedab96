#ifndef KORDO_TASK_DATA_ACCESSES_HPP
#define KORDO_TASK_DATA_ACCESSES_HPP

#include <bitset>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include <boost/intrusive/options.hpp>

#include "BottomMapEntry.hpp"
#include "DataAccess.hpp"
#include "TaskDataAccessLinkingArtifacts.hpp"
#include "TaskDataAccessesInfo.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMap.hpp"
#include "lowlevel/SpinLock.hpp"

class ComputePlace;

//! The dependency structures embedded in every task.
//!
//! Everything but the lock is read and written only by a thread that holds
//! _lock, except while the task declares its accesses, before it is linked
//! and therefore before any other thread can reach it.  That is why the
//! counters are plain integers.  When a thread holds two of these locks,
//! the first is the parent's.
//!
//! The lock is taken by whichever contender gets it first, not in arrival
//! order: every finishing child takes its parent's lock, and the workers are
//! pinned one per CPU, so a first-come-first-served lock would hand it to a
//! fixed next waiter even while that waiter's CPU runs another process, and
//! all the other workers would spin until the kernel gives that CPU back.
//! On a shared machine such waits chain up and a run takes hundreds of times
//! longer (benchmarks/lowlevel/LockHandOverBenchmark.cpp).
//!
//! The lock is not padded to a line of its own: its takers, the task and
//! its children, write the maps and the task's counters beside it in the
//! same steps, and 126 bytes of padding were a fifth of every live task.
struct TaskDataAccesses {
	typedef SpinLock spinlock_t;

	typedef IntrusiveLinearRegionMap<DataAccess, boost::intrusive::function_hook<TaskDataAccessLinkingArtifacts>> accesses_t;
	typedef IntrusiveLinearRegionMap<DataAccess, boost::intrusive::function_hook<TaskDataAccessLinkingArtifacts>> access_fragments_t;
	typedef IntrusiveLinearRegionMap<DataAccess, boost::intrusive::function_hook<TaskDataAccessLinkingArtifacts>> taskwait_fragments_t;
	typedef IntrusiveLinearRegionMap<BottomMapEntry, boost::intrusive::function_hook<BottomMapEntryLinkingArtifacts>> subaccess_bottom_map_t;

	enum flag_bits {
		HAS_BEEN_DELETED_BIT = 0,
		//! Set while the task declares its accesses, before it is linked,
		//! and never cleared: whether any of them is a reduction.  Read
		//! without the lock around the body, whose reduction walks have
		//! nothing to do without one.
		HAS_REDUCTION_ACCESSES_BIT,
		TOTAL_FLAG_BITS
	};
	typedef std::bitset<TOTAL_FLAG_BITS> flags_t;

	//! The task's access lock; protects every other member.
	spinlock_t _lock;
	//! The task's own accesses.
	accesses_t _accesses;
	//! Pieces of the task's accesses as its children see them.
	access_fragments_t _accessFragments;
	//! Taskwait fragments and top-level sinks.
	taskwait_fragments_t _taskwaitFragments;
	//! The last object of the task's domain over every region its children
	//! touched.
	subaccess_bottom_map_t _subaccessBottomMap;

	//! Registered objects not yet removable.
	int _removalBlockers;
	//! Registered taskwait fragments not yet removable.
	int _liveTaskwaitFragmentCount;
	//! Grows with every non-weak commutative object registered; only zero or
	//! not matters.
	size_t _totalCommutativeBytes;

	flags_t _flags;

	explicit TaskDataAccesses(const TaskDataAccessesInfo &) :
		_lock(),
		_accesses(),
		_accessFragments(),
		_taskwaitFragments(),
		_subaccessBottomMap(),
		_removalBlockers(0),
		_liveTaskwaitFragmentCount(0),
		_totalCommutativeBytes(0),
		_flags()
	{
	}

	//! Frees every object and entry still held; requires that none of the
	//! task's objects still blocks its removal.
	~TaskDataAccesses();

	TaskDataAccesses(const TaskDataAccesses &) = delete;
	TaskDataAccesses &operator=(const TaskDataAccesses &) = delete;

	inline bool hasBeenDeleted() const
	{
		return _flags[HAS_BEEN_DELETED_BIT];
	}

	inline bool hasReductionAccesses() const
	{
		return _flags[HAS_REDUCTION_ACCESSES_BIT];
	}

	//! Bytes the structures need after the task object: none.
	inline size_t getAdditionalMemorySize() const
	{
		return 0;
	}

	//! Read by the immediate-successor decision; not tracked here.
	inline size_t getTotalDataSize() const
	{
		return 0;
	}

	//! No preferred NUMA node.
	inline uint64_t computeNUMAAffinity(ComputePlace *)
	{
		return ~(uint64_t) 0;
	}
};

#endif // KORDO_TASK_DATA_ACCESSES_HPP
