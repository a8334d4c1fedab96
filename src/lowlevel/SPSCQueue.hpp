#ifndef KORDO_SPSC_QUEUE_HPP
#define KORDO_SPSC_QUEUE_HPP

#include <atomic>
#include <cassert>
#include <cstddef>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

//! A bounded ring of trivially copyable values with one producer and one
//! consumer at a time (callers serialise each side themselves), holding up
//! to a power-of-two capacity.
//!
//! Indexes only grow and wrap with the machine word: the ring holds write -
//! read values, which unsigned arithmetic keeps right across the wrap as
//! long as the capacity divides the word's range (a power of two does).
//!
//! The producer keeps the last read index it saw and reads the consumer's
//! only when the ring looks full by that copy, so a push touches the
//! producer's own line and the slots, not the line the consumer writes at
//! every drain.  Each side's index sits on a line of its own; the fields
//! both sides only read sit on a third.
//!
//! Ordering: the push's release store of the write index publishes the
//! slots it filled to the drain's acquire load; the drain's release store
//! of the read index, made after it read the slots, pairs with the acquire
//! load of the producer that reuses them.
template <typename T>
class alignas(64) SPSCQueue {
	static constexpr size_t LineSize = 64;

	//! Producer's line.
	alignas(LineSize) std::atomic<size_t> _write;

	//! The read index the producer saw last; producer only.
	size_t _cachedRead;

	//! Consumer's line.
	alignas(LineSize) std::atomic<size_t> _read;

	//! Read by both sides, written at construction only.
	alignas(LineSize) T *_buffer;
	const size_t _capacity;
	const size_t _mask;

	inline size_t freeSlots(size_t write) const
	{
		return _capacity - (write - _cachedRead);
	}

public:
	//! capacity: a power of two, at least 1.  firstIndex: where both
	//! indexes start; tests start them just below the wrap.
	SPSCQueue(size_t capacity, size_t firstIndex = 0) :
		_write(firstIndex),
		_cachedRead(firstIndex),
		_read(firstIndex),
		_buffer(nullptr),
		_capacity(capacity),
		_mask(capacity - 1)
	{
		assert(capacity > 0 && (capacity & (capacity - 1)) == 0 && "the capacity is a power of two");
		_buffer = (T *) MemoryAllocator::allocAligned(_capacity * sizeof(T));
		assert(_buffer != nullptr);
	}

	SPSCQueue(const SPSCQueue &) = delete;
	SPSCQueue &operator=(const SPSCQueue &) = delete;

	~SPSCQueue()
	{
		MemoryAllocator::freeAligned(_buffer, _capacity * sizeof(T));
	}

	inline size_t capacity() const
	{
		return _capacity;
	}

	//! Producer: appends as many of the count values as fit, in order;
	//! returns how many.
	inline size_t push(const T *values, size_t count)
	{
		const size_t write = _write.load(std::memory_order_relaxed);
		size_t available = freeSlots(write);
		if (available < count) {
			// Acquire: pairs with the drain's release, so the slots it read
			// are free to overwrite.
			_cachedRead = _read.load(std::memory_order_acquire);
			available = freeSlots(write);
		}
		const size_t pushed = (available < count) ? available : count;
		for (size_t i = 0; i < pushed; ++i)
			_buffer[(write + i) & _mask] = values[i];
		if (pushed > 0)
			_write.store(write + pushed, std::memory_order_release);
		return pushed;
	}

	//! Producer: appends the value if it fits.
	inline bool push(const T &value)
	{
		const size_t write = _write.load(std::memory_order_relaxed);
		if (write - _cachedRead == _capacity) {
			// Acquire: as in the batch push.
			_cachedRead = _read.load(std::memory_order_acquire);
			if (write - _cachedRead == _capacity)
				return false;
		}
		_buffer[write & _mask] = value;
		_write.store(write + 1, std::memory_order_release);
		return true;
	}

	//! Any thread, without the producer's serialisation: whether the
	//! consumer has made room since the ring was last seen full.  A hint
	//! for a producer waiting for room; only push decides.
	inline bool hasRoomHint() const
	{
		return _write.load(std::memory_order_relaxed) - _read.load(std::memory_order_relaxed) < _capacity;
	}

	//! Consumer: whether nothing is queued.
	inline bool empty() const
	{
		return _write.load(std::memory_order_acquire) == _read.load(std::memory_order_relaxed);
	}

	//! Consumer: hands every queued value to consume, in order; returns
	//! how many.  Values pushed meanwhile wait for the next call.
	template <typename F>
	inline size_t consume_all(F consume)
	{
		size_t read = _read.load(std::memory_order_relaxed);
		// Acquire: pairs with the push's release (class comment).
		const size_t write = _write.load(std::memory_order_acquire);
		const size_t count = write - read;
		for (; read != write; ++read)
			consume(_buffer[read & _mask]);
		if (count > 0)
			_read.store(write, std::memory_order_release);
		return count;
	}
};

#endif // KORDO_SPSC_QUEUE_HPP
