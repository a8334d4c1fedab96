#ifndef KORDO_STREAM_QUEUE_HPP
#define KORDO_STREAM_QUEUE_HPP

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

//! The FIFO of a stream: a ring over a vector that allocates nothing until
//! the first element is queued, so that a stream built on a worker's stack
//! for one task costs no allocation when nothing waits in it (the usual
//! case: an operation added to an idle stream starts at once and is never
//! queued).  Grows by doubling; never shrinks.  No locking: the stream
//! that holds it decides who may touch it.
template <typename T>
class StreamQueue {
	std::vector<T> _slots;
	//! Index of the front element in _slots.
	size_t _head;
	size_t _count;

	void grow()
	{
		const size_t capacity = _slots.size();
		std::vector<T> slots(capacity == 0 ? 4 : 2 * capacity);
		for (size_t i = 0; i < _count; i++)
			slots[i] = std::move(_slots[(_head + i) % capacity]);
		_slots.swap(slots);
		_head = 0;
	}

public:
	StreamQueue() : _slots(), _head(0), _count(0)
	{
	}

	inline bool empty() const
	{
		return _count == 0;
	}

	inline size_t size() const
	{
		return _count;
	}

	inline void push_back(T value)
	{
		if (_count == _slots.size())
			grow();
		_slots[(_head + _count) % _slots.size()] = std::move(value);
		_count++;
	}

	inline T &front()
	{
		assert(_count > 0);
		return _slots[_head];
	}

	//! Drops the front element; what it held is destroyed at once, so that
	//! whatever a finished operation captured is let go.
	inline void pop_front()
	{
		assert(_count > 0);
		_slots[_head] = T();
		_head = (_head + 1) % _slots.size();
		_count--;
	}
};

#endif // KORDO_STREAM_QUEUE_HPP
