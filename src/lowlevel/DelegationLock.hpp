#ifndef KORDO_DELEGATION_LOCK_HPP
#define KORDO_DELEGATION_LOCK_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <InstrumentWorkerThread.hpp>

#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/Futex.hpp"
#include "lowlevel/SpinWait.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

//! A ticket queue lock whose owner works on behalf of the threads queued
//! behind it.
//!
//! Roles: participants call lockOrDelegate with their index (smaller than the
//! size) and either become the owner or are served an item by the owner.  The
//! owner alone calls empty, front, setItem, popFront and unlock.
//!
//! Algorithm: _head dispenses tickets; ticket t waits on wait-queue node
//! t mod size until the node's _ticket is at least t.  A waiter announces
//! itself by storing t + index into the node's _cpuId.  _next is the ticket of
//! the first waiter not yet released.  The owner looks at node _next: when its
//! _cpuId is at least _next that waiter has announced itself, and _cpuId -
//! _next is its index.  To serve it the owner writes the item and _next into
//! the waiter's item slot and releases node _next by storing _next into its
//! _ticket; the released waiter finds its own ticket in its item slot and
//! leaves with the item.  unlock releases node _next in the same way without
//! an item, so that waiter (or, if nobody holds ticket _next yet, the next
//! arrival) becomes the owner.
//!
//! Tickets only grow and start at the size, so a zero-filled node, item slot
//! or an announcement of an earlier lap (at most t - size + size - 1 < t)
//! never matches a live ticket.  At most size threads are inside, so the live
//! tickets lie within one lap and no two of them share a node.  The runtime
//! sizes its lock for twice its participants, so only a fault of its own can
//! put more inside: the debug build counts them (_subscribedThreads) and ends
//! the process when there are too many; the optimised build spares every
//! entry and release the two read-modify-writes of that shared counter, on
//! the path of every ready task, and counts them only at destruction, from
//! the tickets.
//!
//! Sleeping: a waiter that has spun for a while without being released
//! sleeps in the kernel on its node until the release.  On a loaded machine
//! waiters that keep spinning hold CPUs that the machine's other work then
//! takes from the threads that do work here (the owner, the threads that
//! queue tasks); the spin before sleeping covers the usual short waits, so
//! that a release that comes soon costs no system call.
//!
//! No lost wake-up: a release is a store into the node.  A waiter that polls
//! sees it; a release that comes before the waiter arrives is already in the
//! node when it looks.  A waiter about to sleep publishes its ticket in the
//! node's _sleeper and then reads _ticket again; the releaser stores _ticket
//! and then reads _sleeper (all four sequentially consistent), so either the
//! waiter sees the release and does not sleep, or the releaser sees the
//! ticket, bumps _wakeups and wakes the node's sleepers.  The waiter sleeps
//! only while _wakeups still holds the value it read before publishing, so a
//! wake-up between its check and its sleep is not lost either.
//!
//! Layout: the counters are on separate 128-byte blocks; every node and every
//! item slot has its own 64-byte line, so each waiter spins on its own line.
template <typename T>
class alignas(128) DelegationLock {
	static constexpr size_t LineSize = 64;

	struct alignas(LineSize) Node {
		//! Ticket t may proceed once this holds at least t; written by the
		//! owner's release.
		std::atomic<uint64_t> _ticket;

		//! A waiter with ticket t publishes t + its index here.
		std::atomic<uint64_t> _cpuId;

		//! The ticket of the node's waiter while it sleeps or is about to;
		//! 0 otherwise.  A ticket rather than a flag: a waiter released a
		//! moment ago clears only its own, never that of the next lap's
		//! waiter of the node.
		std::atomic<uint64_t> _sleeper;

		//! Bumped by a release that found a sleeper; the word the waiter
		//! sleeps on.
		std::atomic<uint32_t> _wakeups;
	};

	struct alignas(LineSize) Item {
		//! The ticket of the waiter this item was set for; owner-written.
		uint64_t _ticket;

		//! The value handed over; owner-written.
		T _item;
	};

	static_assert(sizeof(Node) == LineSize, "a wait-queue node fills one line");
	static_assert(sizeof(Item) % LineSize == 0, "an item slot fills whole lines");

#ifndef NDEBUG
	//! Threads now inside the lock: the owner plus every waiter not yet
	//! released.  Debug build only (see the class comment).
	alignas(128) std::atomic<uint32_t> _subscribedThreads;
#endif

	//! _size nodes; node i serves the tickets congruent to i modulo _size.
	alignas(LineSize) Node *_waitQueue;

	//! _size item slots; slot c belongs to participant index c.
	Item *_items;

	//! Maximum number of threads inside; number of nodes and of item slots.
	const uint64_t _size;

	//! Ticket dispenser.
	alignas(128) std::atomic<uint64_t> _head;

	//! Ticket of the first thread not yet released; written only by the
	//! owner, and passed from owner to owner by the release of a node.
	alignas(128) uint64_t _next;

	//! _next modulo _size, kept by the owner beside _next: the owner's
	//! every step names that node, and a division at each would cost more
	//! than the step's own work (a library call on 32-bit ARM).
	uint64_t _nextNode;

	//! Spins of a waiter before it sleeps until its release.  Shorter
	//! spins measured worse: the owner then pays a wake-up for most of the
	//! waiters it serves.
	static constexpr unsigned SpinsBeforeSleeping = 4096;

	//! Sleeps until the node is released for the ticket (see the class
	//! comment for why no release is lost).
	static void sleepUntilReached(Node &node, uint64_t ticket)
	{
		do {
			const uint32_t wakeups = node._wakeups.load(std::memory_order_seq_cst);
			node._sleeper.store(ticket, std::memory_order_seq_cst);
			if (node._ticket.load(std::memory_order_seq_cst) >= ticket)
				break;
			Futex::wait(node._wakeups, wakeups);
		} while (node._ticket.load(std::memory_order_relaxed) < ticket);

		uint64_t own = ticket;
		node._sleeper.compare_exchange_strong(own, 0, std::memory_order_relaxed);
	}

	//! Waits while the node is below the ticket: spins first, then sleeps.
	static inline void waitUntilReached(Node &node, uint64_t ticket)
	{
		// Relaxed: the caller reads the node once more with acquire ordering
		// once the wait is over.
		if (node._ticket.load(std::memory_order_relaxed) < ticket) {
			spinWait();
			if (node._ticket.load(std::memory_order_relaxed) < ticket) {
				Instrument::workerResting();
				unsigned spins = 0;
				do {
					if (++spins == SpinsBeforeSleeping) {
						sleepUntilReached(node, ticket);
						break;
					}
					spinWait();
				} while (node._ticket.load(std::memory_order_relaxed) < ticket);
			}
		}
		spinWaitRelease();
	}

	//! Releases the node for the ticket and wakes its waiter if it sleeps.
	static inline void release(Node &node, uint64_t ticket)
	{
		// Sequentially consistent, the store and the read of the sleeper:
		// they pair with a sleeping waiter's (class comment).  The store
		// also publishes the owner's writes to the waiter and to tryLock.
		node._ticket.store(ticket, std::memory_order_seq_cst);
		if (node._sleeper.load(std::memory_order_seq_cst) != 0) {
			node._wakeups.fetch_add(1, std::memory_order_seq_cst);
			Futex::wakeAll(node._wakeups);
		}
	}

	inline void subscribe()
	{
#ifndef NDEBUG
		const uint32_t previous = _subscribedThreads.fetch_add(1, std::memory_order_seq_cst);
		FatalErrorHandler::failIf(previous >= _size, "Exceeded the maximum amount of threads inside the lock");
#endif
	}

	inline void unsubscribe()
	{
#ifndef NDEBUG
		[[maybe_unused]] const uint32_t previous = _subscribedThreads.fetch_sub(1, std::memory_order_seq_cst);
		assert(previous > 0 && "_subscribedThreads > 0");
#endif
	}

	//! Threads inside: the owner (ticket _next - 1, when the lock is held)
	//! and the waiters of tickets _next to _head - 1.  Exact only when no
	//! thread enters or leaves meanwhile.
	inline uint64_t countInside() const
	{
		return _head.load(std::memory_order_seq_cst) + 1 - _next;
	}

public:
	//! A lock for at most size threads inside at once (the owner included);
	//! participant indexes must be smaller than size.
	DelegationLock(size_t size) :
#ifndef NDEBUG
		_subscribedThreads(0),
#endif
		_waitQueue(nullptr),
		_items(nullptr),
		_size(size),
		_head(size),
		_next(size + 1),
		_nextNode((size + 1) % size)
	{
		assert(size > 0 && "size > 0");

		_waitQueue = (Node *) MemoryAllocator::allocAligned(_size * sizeof(Node));
		_items = (Item *) MemoryAllocator::allocAligned(_size * sizeof(Item));
		assert(_waitQueue != nullptr && "_waitQueue != nullptr");
		assert(_items != nullptr && "_items != nullptr");

		for (uint64_t i = 0; i < _size; ++i) {
			new (&_waitQueue[i]) Node();
			_waitQueue[i]._ticket.store(0, std::memory_order_relaxed);
			_waitQueue[i]._cpuId.store(0, std::memory_order_relaxed);
			_waitQueue[i]._sleeper.store(0, std::memory_order_relaxed);
			_waitQueue[i]._wakeups.store(0, std::memory_order_relaxed);
			new (&_items[i]) Item();
			_items[i]._ticket = 0;
			_items[i]._item = T();
		}

		// The first ticket handed out may enter at once.
		_waitQueue[0]._ticket.store(_size, std::memory_order_relaxed);
		_waitQueue[0]._cpuId.store(0, std::memory_order_relaxed);
	}

	DelegationLock(const DelegationLock &) = delete;
	DelegationLock &operator=(const DelegationLock &) = delete;

	//! No thread may be inside; otherwise the process ends with a fatal error.
	~DelegationLock()
	{
		FatalErrorHandler::failIf(countInside() != 0, "Destroying a lock with threads inside");
#ifndef NDEBUG
		assert(_subscribedThreads.load(std::memory_order_seq_cst) == 0);
#endif

		for (uint64_t i = 0; i < _size; ++i) {
			_items[i].~Item();
			_waitQueue[i].~Node();
		}
		MemoryAllocator::freeAligned(_waitQueue, _size * sizeof(Node));
		MemoryAllocator::freeAligned(_items, _size * sizeof(Item));
	}

	//! Enters the lock as participant cpuIndex.  Returns true when the caller
	//! now owns the lock (and must unlock it); false when the owner served the
	//! caller, which is then out of the lock, with the handed item in item.
	//! Spins, then sleeps until released; never times out.  More than size threads inside end
	//! the process with a fatal error in the debug build.
	inline bool lockOrDelegate(uint64_t cpuIndex, T &item)
	{
		assert(cpuIndex < _size && "cpuIndex < _size");

		subscribe();

		const uint64_t id = _head.fetch_add(1, std::memory_order_seq_cst);
		Node &node = _waitQueue[id % _size];

		// Release: pairs with the acquire load of empty and front, so that the
		// owner writes this participant's item slot only after the caller's
		// reads of it from its previous visit.
		node._cpuId.store(id + cpuIndex, std::memory_order_release);

		waitUntilReached(node, id);

		// Acquire: pairs with the release store of popFront that ended the
		// wait, making the item slot and the owner's state visible.  One load
		// in place of a fence, which the thread sanitizer cannot follow.
		[[maybe_unused]] const uint64_t released = node._ticket.load(std::memory_order_acquire);
		assert(released >= id && "the wait ended with the node released");

		if (_items[cpuIndex]._ticket != id)
			return true;

		item = _items[cpuIndex]._item;
		return false;
	}

	//! Takes the lock if it is free and nobody is queued.  Returns true when
	//! the caller now owns it (and must unlock it); false otherwise, without
	//! any retry and without entering the lock.
	inline bool tryLock()
	{
		uint64_t head = _head.load(std::memory_order_relaxed);

		// Acquire: pairs with the release store of popFront that freed the
		// lock, so that a successful caller sees the previous owner's work.
		if (_waitQueue[head % _size]._ticket.load(std::memory_order_acquire) != head)
			return false;

		if (!_head.compare_exchange_weak(head, head + 1, std::memory_order_acquire, std::memory_order_relaxed))
			return false;

		subscribe();
		return true;
	}

	//! Owner only: true when the waiter of ticket _next has not announced
	//! itself yet.
	inline bool empty() const
	{
		// Acquire: pairs with the release store of the announcement.
		return _waitQueue[_nextNode]._cpuId.load(std::memory_order_acquire) < _next;
	}

	//! Owner only, after empty returned false: the participant index of the
	//! waiter of ticket _next.
	inline uint64_t front() const
	{
		// Acquire: pairs with the release store of the announcement.
		return _waitQueue[_nextNode]._cpuId.load(std::memory_order_acquire) - _next;
	}

	//! Owner only, immediately before popFront: the item for participant
	//! cpuIndex, which must be the front waiter.
	inline void setItem(uint64_t cpuIndex, T item)
	{
		assert(cpuIndex < _size && "cpuIndex < _size");
		// Plain stores: published by the release store of popFront.
		_items[cpuIndex]._item = item;
		_items[cpuIndex]._ticket = _next;
	}

	//! Owner only: releases the waiter of ticket _next.  It leaves with its
	//! item if setItem was called for it, otherwise it becomes the owner.  If
	//! nobody holds that ticket yet the lock becomes free.
	inline void popFront()
	{
		unsubscribe();

		const uint64_t id = _next;
		Node &node = _waitQueue[_nextNode];
		_next = id + 1;
		_nextNode = (_nextNode + 1 == _size) ? 0 : _nextNode + 1;

		// Pairs with the waiter's acquire load and with tryLock.
		release(node, id);
	}

	//! Owner only: passes the lock on to the next queued thread, or frees it.
	inline void unlock()
	{
		popFront();
	}
};

#endif // KORDO_DELEGATION_LOCK_HPP
