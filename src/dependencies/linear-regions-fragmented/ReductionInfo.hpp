#ifndef KORDO_REDUCTION_INFO_HPP
#define KORDO_REDUCTION_INFO_HPP

// The shared state of one reduction: a chain of reduction accesses with the
// same type and operator over one region.
//
// Tasks never accumulate into the region while the reduction is open.  Each
// running task holds one slot, a private copy of the region, from before its
// body until after it (getFreeSlotIndex / releaseSlotsInUse, keyed by the
// holding task); freed slots go on a stack and the next task takes the most
// recently freed one with its partial value, so storage is allocated and
// initialised at most once per slot.  A task that blocks keeps its slot, so
// a task that resumes on another CPU never shares it: the number of slots
// grows with the number of holders (CPUs plus blocked holders) instead of
// being capped at the CPU count.  For a built-in reduction the region's own
// storage becomes one more slot once every earlier access is done with it.
//
// When the piece that closes the reduction over a subregion is complete,
// combineRegion folds the slots its accesses touched into one aggregating
// slot (privately, while earlier accesses still use the region) or into the
// region itself.  Every byte of the region is counted once by each of three
// counters: bytes whose slots are still needed, bytes not yet combined into
// the region, bytes of the region still used by earlier accesses.  The
// first reaching zero frees the private slots that no longer matter; the
// second tells the caller to delete the state.
//
// Roles: the thread preparing or ending a task (slot taking and giving
// back, under _lock), the thread combining a completed piece (under the
// access lock of that piece's task, which the engine holds), the thread
// whose access makes the region available.  _lock guards the slot list, the
// free stack, the holders and the aggregating set; slot storage is touched
// outside the lock by its single holder, or, once the holders are done, by
// the combining thread, ordered after them by the engine's locks.  No lost
// wake-up: nothing here waits.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ReductionSpecific.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "lowlevel/PaddedSpinLock.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class ReductionInfo {
public:
	//! (private storage, the region's own storage, size)
	typedef void (*initialization_function_t)(void *, void *, size_t);
	//! (target storage, private storage, size)
	typedef void (*combination_function_t)(void *, void *, size_t);
	typedef boost::dynamic_bitset<unsigned long, TemplateAllocator<unsigned long>> reduction_slot_set_t;

	struct ReductionSlot {
		void *storage = nullptr;
		bool initialized = false;
		//! The task that accumulates into the slot; null while free.
		const void *holder = nullptr;
	};

private:
	DataAccessRegion _region;
	size_t _paddedRegionSize;
	reduction_type_and_operator_index_t _typeAndOperatorIndex;

	// Signed: a piece's bytes are counted once, so none goes below 0, and
	// an internal check says so instead of a wrap hiding it.
	std::atomic<int64_t> _originalStorageCombinationCounter;
	std::atomic<int64_t> _privateStorageCombinationCounter;
	std::atomic<int64_t> _originalStorageAvailabilityCounter;

	//! Under _lock.
	bool _isOriginalStorageAvailable;
	//! Appending keeps earlier elements in place, so a slot found under the
	//! lock can be used after it is released.
	std::deque<ReductionSlot, TemplateAllocator<ReductionSlot>> _slots;
	std::vector<size_t, TemplateAllocator<size_t>> _freeSlotIndices;
	reduction_slot_set_t _isAggregatingSlotIndex;

	initialization_function_t _initializationFunction;
	combination_function_t _combinationFunction;

	PaddedSpinLock<64> _lock;

	//! Under _lock: the slot that holder accumulates into, or -1.
	long findHeldSlot(const void *holder) const;

	//! Under _lock: a free slot (most recently freed first) or a new one.
	size_t takeSlot();

	//! The counting part of combineRegion, once the slots are combined.
	bool countCombination(const DataAccessRegion &subregion, bool canCombineToOriginalStorage, bool combinedPrivatelyBefore);

public:
	//! initializer and combiner are the task type's entries for the
	//! reduction; region must have a start address.  Requires the CPU
	//! manager.
	ReductionInfo(DataAccessRegion region, reduction_type_and_operator_index_t typeAndOperatorIndex,
		initialization_function_t initializer, combination_function_t combiner);

	//! Frees the private storage; no task may hold a slot.
	~ReductionInfo();

	ReductionInfo(const ReductionInfo &) = delete;
	ReductionInfo &operator=(const ReductionInfo &) = delete;

	//! The width slot sets start with: one slot per CPU plus one for the
	//! region's own storage.  More slots come when blocked tasks hold some,
	//! and slot sets widen to them (mergeSlotSets).
	static size_t getMaxSlots();

	inline reduction_type_and_operator_index_t getTypeAndOperatorIndex() const
	{
		return _typeAndOperatorIndex;
	}

	inline const DataAccessRegion &getOriginalRegion() const
	{
		return _region;
	}

	//! The slot that holder (a task) accumulates into: the one it already
	//! holds, else a free slot with its partial value, else a new slot.
	//! Every piece of the holder's accesses in this reduction shares it.
	size_t getFreeSlotIndex(const void *holder);

	//! The slot's storage as a region of the reduced region's size; the
	//! first call for a slot allocates and initialises it.  Called by the
	//! slot's holder only.
	DataAccessRegion getFreeSlotStorage(size_t slotIndex);

	//! The holder gives its slot back with its partial value; nothing
	//! happens when it holds none (an earlier piece gave it back).
	void releaseSlotsInUse(const void *holder);

	//! region, a part of the reduced region, is no longer used by earlier
	//! accesses.  Once all of it is free, a built-in reduction gets the
	//! region's own storage as a slot whose contents are its initial value.
	void makeOriginalStorageRegionAvailable(const DataAccessRegion &region);

	//! Combines the slots of accessedSlots over subregion: into the
	//! region's own storage when canCombineToOriginalStorage, else into one
	//! aggregating slot, which then is all that accessedSlots holds (an
	//! empty set, from weak accesses only, has nothing to combine).
	//! combinedPrivatelyBefore says that this piece was combined privately
	//! already, so its bytes are not counted a second time.  True when the
	//! whole region has been combined into its own storage: the caller
	//! deletes the state.
	bool combineRegion(const DataAccessRegion &subregion, reduction_slot_set_t &accessedSlots,
		bool canCombineToOriginalStorage, bool combinedPrivatelyBefore);

	//! Number of slots made so far.
	size_t getSlotCount();

	//! Widens target to source's width when narrower, then ORs source in.
	static void mergeSlotSets(reduction_slot_set_t &target, const reduction_slot_set_t &source);

	//! Sets bit slotIndex of slots, widening it when needed.
	static void setSlot(reduction_slot_set_t &slots, size_t slotIndex);
};

#endif // KORDO_REDUCTION_INFO_HPP
