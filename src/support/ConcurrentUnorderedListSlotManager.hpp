#ifndef KORDO_CONCURRENT_UNORDERED_LIST_SLOT_MANAGER_HPP
#define KORDO_CONCURRENT_UNORDERED_LIST_SLOT_MANAGER_HPP

#include <atomic>
#include <cstdint>

#include "lowlevel/FatalErrorHandler.hpp"

//! Hands out the slots of the ConcurrentUnorderedLists built over it: every
//! producer that wants a slot of its own takes one here, and every list over
//! this manager has that slot.  Slots are handed out 0, 1, 2, ... and never
//! returned, so a slot index, once given, stays valid for the life of the
//! lists.
//!
//! Kept apart from the list itself (which brings locks and queues) because
//! the instrumentation identifiers of a compute place carry a Slot, and
//! those are read by most of the runtime.
class ConcurrentUnorderedListSlotManager {
public:
	//! One slot index; the default one (-1) is no slot.
	class Slot {
		int32_t _index;

	public:
		constexpr Slot() : _index(-1)
		{
		}

		constexpr explicit Slot(int32_t index) : _index(index)
		{
		}

		constexpr operator int() const
		{
			return _index;
		}

		constexpr bool operator==(Slot const &other) const
		{
			return _index == other._index;
		}

		constexpr bool operator!=(Slot const &other) const
		{
			return _index != other._index;
		}
	};

private:
	//! The next slot to hand out.  Relaxed everywhere: a slot's storage in
	//! every list exists from the list's construction on, so handing out an
	//! index publishes nothing; uniqueness comes from the fetch_add itself.
	std::atomic<int32_t> _nextFreeSlot;

	//! How many slots the lists over this manager have; fixed.
	int32_t const _maxSlots;

	//! What the fatal error of a slot past the limit says.
	char const *const _owner;

public:
	//! A manager for lists of maxSlots slots; owner names what the slots are
	//! for, in the error of a slot past the limit.  Constant-initialised when
	//! static, so producers may take slots during static initialisation.
	constexpr ConcurrentUnorderedListSlotManager(int32_t maxSlots, char const *owner) :
		_nextFreeSlot(0),
		_maxSlots(maxSlots),
		_owner(owner)
	{
	}

	ConcurrentUnorderedListSlotManager(ConcurrentUnorderedListSlotManager const &) = delete;
	ConcurrentUnorderedListSlotManager &operator=(ConcurrentUnorderedListSlotManager const &) = delete;

	//! A new slot; any thread.  Asking for one past the lists' size is a
	//! fatal error that names the limit: the slot would index past every
	//! list's storage.
	inline Slot getSlot()
	{
		int32_t const index = _nextFreeSlot.fetch_add(1, std::memory_order_relaxed);
		if (index >= _maxSlots) {
			FatalErrorHandler::fail(
				_owner, ": no free slot left; the limit is ", _maxSlots,
				" slots (one per compute place and one shared by the other threads)");
		}
		return Slot(index);
	}

	//! How many slots have been handed out (never more than the lists have).
	//! Relaxed: see _nextFreeSlot; a slot handed out concurrently may or may
	//! not be counted yet.
	inline int32_t getUsedSlots() const
	{
		int32_t const used = _nextFreeSlot.load(std::memory_order_relaxed);
		return (used < _maxSlots) ? used : _maxSlots;
	}

	inline int32_t getMaxSlots() const
	{
		return _maxSlots;
	}
};

#endif // KORDO_CONCURRENT_UNORDERED_LIST_SLOT_MANAGER_HPP
