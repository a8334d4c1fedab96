#include <algorithm>
#include <cassert>

#include <InstrumentReductions.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "ReductionInfo.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"

namespace {
	inline Instrument::InstrumentationContext context()
	{
		return Instrument::ThreadInstrumentationContext::getCurrent();
	}
}

ReductionInfo::ReductionInfo(DataAccessRegion region, reduction_type_and_operator_index_t typeAndOperatorIndex,
	initialization_function_t initializer, combination_function_t combiner) :
	_region(region),
	_paddedRegionSize(0),
	_typeAndOperatorIndex(typeAndOperatorIndex),
	_originalStorageCombinationCounter((int64_t) region.getSize()),
	_privateStorageCombinationCounter((int64_t) region.getSize()),
	_originalStorageAvailabilityCounter((int64_t) region.getSize()),
	_isOriginalStorageAvailable(false),
	_slots(),
	_freeSlotIndices(),
	_isAggregatingSlotIndex(),
	_initializationFunction(initializer),
	_combinationFunction(combiner),
	_lock()
{
	assert(region.getStartAddress() != nullptr);
	const size_t cacheLine = HardwareInfo::getCacheLineSize();
	assert(cacheLine > 0);
	_paddedRegionSize = ((region.getSize() + cacheLine - 1) / cacheLine) * cacheLine;

	const size_t maxSlots = getMaxSlots();
	assert(maxSlots >= 2);
	_freeSlotIndices.reserve(maxSlots);
	_isAggregatingSlotIndex.resize(maxSlots);
}

ReductionInfo::~ReductionInfo()
{
	for (size_t i = 0; i < _slots.size(); i++) {
		ReductionSlot &slot = _slots[i];
		assert(slot.holder == nullptr);
		assert(!_isAggregatingSlotIndex[i] || (slot.storage != nullptr));
		if ((slot.storage != nullptr) && (slot.storage != _region.getStartAddress())) {
			assert(slot.initialized);
			MemoryAllocator::free(slot.storage, _paddedRegionSize);
		}
	}
}

size_t ReductionInfo::getMaxSlots()
{
	const size_t cpus = CPUManager::getTotalCPUs();
	assert(cpus >= 1);
	return cpus + 1;
}

long ReductionInfo::findHeldSlot(const void *holder) const
{
	for (size_t i = 0; i < _slots.size(); i++) {
		if (_slots[i].holder == holder)
			return (long) i;
	}
	return -1;
}

size_t ReductionInfo::takeSlot()
{
	if (!_freeSlotIndices.empty()) {
		size_t slotIndex = _freeSlotIndices.back();
		_freeSlotIndices.pop_back();
		return slotIndex;
	}
	_slots.emplace_back();
	if (_isAggregatingSlotIndex.size() < _slots.size())
		_isAggregatingSlotIndex.resize(_slots.size());
	return _slots.size() - 1;
}

size_t ReductionInfo::getFreeSlotIndex(const void *holder)
{
	assert(holder != nullptr);
	_lock.lock();
	long held = findHeldSlot(holder);
	size_t slotIndex;
	if (held >= 0) {
		slotIndex = (size_t) held;
		assert(_slots[slotIndex].initialized);
	} else {
		slotIndex = takeSlot();
		_slots[slotIndex].holder = holder;
	}
	_lock.unlock();
	return slotIndex;
}

DataAccessRegion ReductionInfo::getFreeSlotStorage(size_t slotIndex)
{
	_lock.lock();
	assert(slotIndex < _slots.size());
	ReductionSlot &slot = _slots[slotIndex];
	_lock.unlock();

	// The holder alone touches the slot until it gives it back.
	assert(slot.holder != nullptr);
	assert(slot.initialized || (slot.storage == nullptr));
	if (!slot.initialized) {
		Instrument::enterAllocatePrivateReductionStorage(*this, context());
		slot.storage = MemoryAllocator::alloc(_paddedRegionSize);
		const DataAccessRegion privateStorage(slot.storage, _region.getSize());
		Instrument::exitAllocatePrivateReductionStorage(*this, privateStorage, context());

		Instrument::enterInitializePrivateReductionStorage(*this, privateStorage, context());
		_initializationFunction(slot.storage, _region.getStartAddress(), _region.getSize());
		slot.initialized = true;
		Instrument::exitInitializePrivateReductionStorage(*this, privateStorage, context());
	}
	return DataAccessRegion(slot.storage, _region.getSize());
}

void ReductionInfo::releaseSlotsInUse(const void *holder)
{
	assert(holder != nullptr);
	_lock.lock();
	long held = findHeldSlot(holder);
	if (held >= 0) {
		ReductionSlot &slot = _slots[(size_t) held];
		assert(slot.storage != nullptr);
		assert(slot.initialized);
		slot.holder = nullptr;
		_freeSlotIndices.push_back((size_t) held);
	}
	_lock.unlock();
}

void ReductionInfo::makeOriginalStorageRegionAvailable(const DataAccessRegion &region)
{
	const int64_t size = (int64_t) region.getSize();
	// Relaxed: each byte is made available once, and the state reached from
	// here is published to later takers by _lock.
	const int64_t before = _originalStorageAvailabilityCounter.fetch_sub(size, std::memory_order_relaxed);
	assert(before >= size);
	if ((before != size) || !isBuiltinReduction(_typeAndOperatorIndex))
		return;

	assert(_region.getStartAddress() != nullptr);
	_lock.lock();
	_slots.emplace_back();
	ReductionSlot &slot = _slots.back();
	slot.storage = _region.getStartAddress();
	slot.initialized = true;
	if (_isAggregatingSlotIndex.size() < _slots.size())
		_isAggregatingSlotIndex.resize(_slots.size());
	_freeSlotIndices.push_back(_slots.size() - 1);
	_isOriginalStorageAvailable = true;
	_lock.unlock();
}

bool ReductionInfo::combineRegion(const DataAccessRegion &subregion, reduction_slot_set_t &accessedSlots,
	bool canCombineToOriginalStorage, bool combinedPrivatelyBefore)
{
	assert(accessedSlots.size() > 0);
	assert(subregion.fullyContainedIn(_region));
	assert(!combinedPrivatelyBefore || canCombineToOriginalStorage);
	const size_t offset = (size_t) ((char *) subregion.getStartAddress() - (char *) _region.getStartAddress());

	// The slots, located under the lock; their storage is used outside it.
	char *target = nullptr;
	size_t aggregatingSlotIndex = reduction_slot_set_t::npos;
	_lock.lock();
	assert(accessedSlots.find_first() == reduction_slot_set_t::npos || accessedSlots.find_first() < _slots.size());
	if (canCombineToOriginalStorage) {
		target = (char *) _region.getStartAddress();
	} else if (accessedSlots.none()) {
		// Only weak accesses (or none that ran) over the piece: nothing was
		// accumulated, there is nothing to aggregate.
	} else {
		// The region's own slot never aggregates and is never combined
		// privately: what was accumulated there is in the region already.
		// The region becomes a slot once the access that built the state may
		// write, while a piece that joined it may still wait for its own
		// write satisfiability and so combine privately; adding the region
		// into a private slot counted it twice.
		for (size_t i = accessedSlots.find_first(); i != reduction_slot_set_t::npos; i = accessedSlots.find_next(i)) {
			if ((i < _isAggregatingSlotIndex.size()) && _isAggregatingSlotIndex[i]) {
				aggregatingSlotIndex = i;
				break;
			}
		}
		if (aggregatingSlotIndex == reduction_slot_set_t::npos) {
			for (size_t i = accessedSlots.find_first(); i != reduction_slot_set_t::npos; i = accessedSlots.find_next(i)) {
				if (_slots[i].storage != _region.getStartAddress()) {
					aggregatingSlotIndex = i;
					_isAggregatingSlotIndex.set(aggregatingSlotIndex);
					break;
				}
			}
		}
		if (aggregatingSlotIndex != reduction_slot_set_t::npos)
			target = (char *) _slots[aggregatingSlotIndex].storage;
	}
	_lock.unlock();
	if (target == nullptr) {
		// Nothing private to aggregate: only weak accesses, or only the
		// region's own slot, over the piece.  The region's slot is dropped:
		// its storage is taken back with the other slots when the private
		// combination ends.
		assert(!canCombineToOriginalStorage);
		accessedSlots.reset();
		return countCombination(subregion, false, combinedPrivatelyBefore);
	}

	char *targetStorage = target + offset;
	const DataAccessRegion targetRegion(targetStorage, subregion.getSize());
	for (size_t i = accessedSlots.find_first(); i != reduction_slot_set_t::npos; i = accessedSlots.find_next(i)) {
		_lock.lock();
		ReductionSlot &slot = _slots[i];
		_lock.unlock();
		if ((char *) slot.storage == target)
			continue;
		if (slot.storage == _region.getStartAddress())
			continue;
		assert(slot.storage != nullptr);
		const DataAccessRegion privateRegion((char *) slot.storage + offset, subregion.getSize());
		Instrument::enterCombinePrivateReductionStorage(*this, privateRegion, targetRegion, context());
		_combinationFunction(targetStorage, (char *) slot.storage + offset, subregion.getSize());
		Instrument::exitCombinePrivateReductionStorage(*this, privateRegion, targetRegion, context());
	}

	if (!canCombineToOriginalStorage) {
		accessedSlots.reset();
		accessedSlots.set(aggregatingSlotIndex);
	}
	return countCombination(subregion, canCombineToOriginalStorage, combinedPrivatelyBefore);
}

bool ReductionInfo::countCombination(const DataAccessRegion &subregion, bool canCombineToOriginalStorage, bool combinedPrivatelyBefore)
{
	const int64_t size = (int64_t) subregion.getSize();
	if (!combinedPrivatelyBefore) {
		// Acq_rel: the last piece to finish with private storage sees the
		// combinations of every other piece (their releases here) before it
		// frees the slots they read.
		const int64_t before = _privateStorageCombinationCounter.fetch_sub(size, std::memory_order_acq_rel);
		assert(before >= size);
		if (before == size) {
			_lock.lock();
			_freeSlotIndices.clear();
			for (size_t i = 0; i < _slots.size(); i++) {
				ReductionSlot &slot = _slots[i];
				assert(slot.holder == nullptr);
				if (_isAggregatingSlotIndex[i]) {
					assert(slot.storage != nullptr);
					assert(slot.storage != _region.getStartAddress());
					continue;
				}
				if (slot.storage != _region.getStartAddress()) {
					assert((slot.storage != nullptr) || !slot.initialized);
					if (slot.storage != nullptr)
						MemoryAllocator::free(slot.storage, _paddedRegionSize);
				}
				slot.storage = nullptr;
				slot.initialized = false;
			}
			_lock.unlock();
		}
	}

	if (!canCombineToOriginalStorage)
		return false;

	// Acq_rel: the piece that ends the reduction sees every other piece's
	// combination into the region (their releases here) before the caller
	// deletes the state and successors read the region.
	const int64_t before = _originalStorageCombinationCounter.fetch_sub(size, std::memory_order_acq_rel);
	assert(before >= size);
	return before == size;
}

size_t ReductionInfo::getSlotCount()
{
	_lock.lock();
	size_t count = _slots.size();
	_lock.unlock();
	return count;
}

void ReductionInfo::mergeSlotSets(reduction_slot_set_t &target, const reduction_slot_set_t &source)
{
	if (target.size() < source.size())
		target.resize(source.size());
	if (source.size() == target.size()) {
		target |= source;
		return;
	}
	for (size_t i = source.find_first(); i != reduction_slot_set_t::npos; i = source.find_next(i))
		target.set(i);
}

void ReductionInfo::setSlot(reduction_slot_set_t &slots, size_t slotIndex)
{
	if (slots.size() <= slotIndex)
		slots.resize(slotIndex + 1);
	slots.set(slotIndex);
}
