#ifndef KORDO_CONCURRENT_UNORDERED_LIST_HPP
#define KORDO_CONCURRENT_UNORDERED_LIST_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "lowlevel/SpinLock.hpp"
#include "support/ConcurrentUnorderedListSlotManager.hpp"

//! What a ConcurrentUnorderedList tells its observer; the default one does
//! nothing.  Tests pass their own to act at a chosen step.
struct ConcurrentUnorderedListNoObserver {
	//! pop found the sub-queue's lock taken and goes on to another one.
	static void busySubQueue(int /* slot */, size_t /* position */)
	{
	}
};

//! A multiset of values spread over per-producer slots, with no lock shared
//! by all threads.
//!
//! Roles: producers push into, and pop from, the slot they were given by
//! the slot manager (one per compute place, one shared by all other
//! threads); any number of producers may share a slot.  One consumer at a
//! time (the caller serialises consumers) takes everything out with
//! consume_all.
//!
//! Layout: MAX_SLOTS slots, each with MAX_CONCURRENCY_PER_SLOT sub-queues; a
//! sub-queue is a first-in first-out ring of values under its own SpinLock.
//! A slot fills its own cache lines, so producers of different slots never
//! share a line.
//!
//! Algorithm:
//! - push takes the first sub-queue whose lock it gets at the first try,
//!   from sub-queue 0 on, going round until one try succeeds, and appends
//!   there.  It never waits on a busy lock: two producers (or a producer and
//!   the consumer) use two sub-queues at once.  Starting from sub-queue 0,
//!   rather than from a rotating position, keeps the values of a slot that
//!   nobody else touches in one sub-queue, in the order they were pushed.
//! - pop starts at the slot's rotating position (_nextPosition, taken with a
//!   fetch_add, so concurrent pops start at different sub-queues) and tries
//!   each sub-queue once per round; a sub-queue whose lock is busy is tried
//!   again in a later round, one that was found empty under its lock is not.
//!   It returns false once every sub-queue was found empty.
//! - consume_all visits every slot handed out so far, sub-queue 0 before 1,
//!   each under its lock taken with waiting, and hands every value out from
//!   the front.
//!
//! Every access to a ring happens under its lock, so the lock's acquire and
//! release order the ring's contents between threads; nothing else is
//! shared but _nextPosition, which only spreads the pops.  No lock is taken
//! while another one of the list is held, so the list cannot deadlock.
//! Values are copied in and out; no ABA can arise since nothing is read
//! outside a lock.  The rotating position is unsigned, so its wrap-around
//! yields a valid position.
//!
//! Memory: the rings grow (doubling) through the global allocator when full
//! and never shrink, so once a slot's rings are large enough, pushing
//! allocates nothing.  A destroyed list frees its rings (not the values in
//! them); a list that must stay usable until the process ends, whatever the
//! order of the exit-time destructors, is made with new and never deleted.
//! The slots are part of the object (MAX_SLOTS x 128 bytes with two
//! sub-queues), so a list lives in static storage or on the heap, not on a
//! stack.
template <typename T, int MAX_SLOTS, int MAX_CONCURRENCY_PER_SLOT, typename Observer = ConcurrentUnorderedListNoObserver>
class ConcurrentUnorderedList {
	static_assert(MAX_SLOTS > 0 && MAX_CONCURRENCY_PER_SLOT > 0);

public:
	typedef ConcurrentUnorderedListSlotManager::Slot Slot;

private:
	static constexpr size_t LineSize = 64;
	static constexpr size_t InitialCapacity = 16;

	//! A first-in first-out ring of values; only accessed under its lock.
	class Ring {
		//! capacity elements, or null before the first push.
		T *_items;
		size_t _capacity;
		//! Index of the front value.
		size_t _head;
		size_t _size;

		void grow()
		{
			size_t const capacity = (_capacity == 0) ? InitialCapacity : 2 * _capacity;
			T *items = new T[capacity];
			for (size_t i = 0; i < _size; i++)
				items[i] = _items[(_head + i) % _capacity];
			// The old storage goes with the growth: values are only ever
			// read under the lock that this growth holds too.
			delete[] _items;
			_items = items;
			_capacity = capacity;
			_head = 0;
		}

	public:
		constexpr Ring() : _items(nullptr), _capacity(0), _head(0), _size(0)
		{
		}

		~Ring()
		{
			delete[] _items;
		}

		Ring(Ring const &) = delete;
		Ring &operator=(Ring const &) = delete;

		inline bool empty() const
		{
			return _size == 0;
		}

		inline void push(T const &value)
		{
			if (_size == _capacity)
				grow();
			_items[(_head + _size) % _capacity] = value;
			_size++;
		}

		inline T pop()
		{
			assert(_size > 0);
			T value = _items[_head];
			_head = (_head + 1) % _capacity;
			_size--;
			return value;
		}
	};

	struct SlotIndexContents {
		//! Protects _queue.
		SpinLock _lock;
		Ring _queue;
	};

	struct alignas(LineSize) SlotContents {
		//! Where the next pop starts; any thread, see the class comment.
		std::atomic<uint32_t> _nextPosition;
		SlotIndexContents _queues[MAX_CONCURRENCY_PER_SLOT];

		constexpr SlotContents() : _nextPosition(0), _queues()
		{
		}
	};

	static_assert(sizeof(SlotContents) % LineSize == 0, "a slot fills whole lines");

	//! Whose slots index this list.
	ConcurrentUnorderedListSlotManager &_slotManager;
	SlotContents _slots[MAX_SLOTS];

	inline SlotContents &contentsOf(Slot const &slot)
	{
		assert(slot != Slot() && "slot != Slot()");
		assert((int) slot >= 0 && (int) slot < MAX_SLOTS);
		return _slots[(int) slot];
	}

public:
	//! A list whose slots are those of slotManager, which must have at most
	//! MAX_SLOTS of them and must outlive the list.  Not constexpr on
	//! purpose: a constant-initialised static list would put its slots,
	//! beside the manager's address, in the library's data section.
	explicit ConcurrentUnorderedList(ConcurrentUnorderedListSlotManager &slotManager) :
		_slotManager(slotManager),
		_slots()
	{
		assert(slotManager.getMaxSlots() <= MAX_SLOTS);
	}

	ConcurrentUnorderedList(ConcurrentUnorderedList const &) = delete;
	ConcurrentUnorderedList &operator=(ConcurrentUnorderedList const &) = delete;

	//! Appends value to one of slot's sub-queues; any thread.  underLock(value)
	//! runs with that sub-queue's lock held, right before the value is
	//! appended: whoever takes the value out next sees what it did, and a
	//! consume_all that has already passed the sub-queue is ordered before
	//! it.
	template <typename F>
	inline void push(T const &value, Slot const &slot, F &&underLock)
	{
		SlotContents &contents = contentsOf(slot);
		for (size_t position = 0;; position = (position + 1) % MAX_CONCURRENCY_PER_SLOT) {
			SlotIndexContents &queue = contents._queues[position];
			if (queue._lock.tryLock()) {
				underLock(value);
				queue._queue.push(value);
				queue._lock.unlock();
				return;
			}
		}
	}

	inline void push(T const &value, Slot const &slot)
	{
		push(value, slot, [](T const &) {});
	}

	//! Takes one value of slot into value; false when every sub-queue of
	//! the slot was found empty.  Any thread.
	inline bool pop(T &value, Slot const &slot)
	{
		SlotContents &contents = contentsOf(slot);
		bool foundEmpty[MAX_CONCURRENCY_PER_SLOT] = {};
		int remaining = MAX_CONCURRENCY_PER_SLOT;
		while (remaining > 0) {
			// Relaxed: the position only spreads concurrent pops over the
			// sub-queues; the locks order the contents.
			size_t const position =
				contents._nextPosition.fetch_add(1, std::memory_order_relaxed) % MAX_CONCURRENCY_PER_SLOT;
			if (foundEmpty[position])
				continue;
			SlotIndexContents &queue = contents._queues[position];
			if (!queue._lock.tryLock()) {
				Observer::busySubQueue((int) slot, position);
				continue;
			}
			if (!queue._queue.empty()) {
				value = queue._queue.pop();
				queue._lock.unlock();
				return true;
			}
			queue._lock.unlock();
			foundEmpty[position] = true;
			remaining--;
		}
		return false;
	}

	//! Hands every value of slot to consumer(value, slot), front first,
	//! sub-queue by sub-queue, and removes it.  The consumer runs with the
	//! sub-queue's lock held: it must not use this list.  One consumer at a
	//! time.
	template <typename Consumer>
	inline void consume_all(Consumer &&consumer, Slot const &slot)
	{
		SlotContents &contents = contentsOf(slot);
		for (size_t position = 0; position < MAX_CONCURRENCY_PER_SLOT; position++) {
			SlotIndexContents &queue = contents._queues[position];
			std::lock_guard<SpinLock> guard(queue._lock);
			while (!queue._queue.empty())
				consumer(queue._queue.pop(), slot);
		}
	}

	//! consume_all of every slot handed out so far, from slot 0 on; a slot
	//! handed out while this runs is visited too when its turn comes.
	template <typename Consumer>
	inline void consume_all(Consumer &&consumer)
	{
		for (int32_t index = 0; index < _slotManager.getUsedSlots(); index++)
			consume_all(consumer, Slot(index));
	}

	//! The lock of one sub-queue, for tests that need a busy one.
	inline SpinLock &getSubQueueLock(Slot const &slot, size_t position)
	{
		assert(position < MAX_CONCURRENCY_PER_SLOT);
		return contentsOf(slot)._queues[position]._lock;
	}
};

#endif // KORDO_CONCURRENT_UNORDERED_LIST_HPP
