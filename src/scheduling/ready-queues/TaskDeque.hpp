#ifndef KORDO_TASK_DEQUE_HPP
#define KORDO_TASK_DEQUE_HPP

#include <cassert>
#include <cstddef>
#include <cstring>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class Task;

//! A double-ended queue of task pointers over one ring buffer from the
//! runtime allocator.  The buffer doubles when full and never shrinks, so
//! once a queue has held its peak number of tasks, adding and taking
//! allocate nothing (a chunked deque would allocate and free a chunk every
//! few dozen tasks).  Not thread-safe.
class TaskDeque {
	static constexpr size_t InitialCapacity = 64;

	//! _capacity slots; the tasks sit at _head .. _head + _size - 1, modulo
	//! _capacity.
	Task **_buffer;
	//! A power of two, or 0 before the first add.
	size_t _capacity;
	size_t _head;
	size_t _size;

	void grow()
	{
		const size_t newCapacity = (_capacity == 0) ? InitialCapacity : 2 * _capacity;
		Task **newBuffer = (Task **) MemoryAllocator::alloc(newCapacity * sizeof(Task *));
		for (size_t i = 0; i < _size; ++i)
			newBuffer[i] = _buffer[(_head + i) & (_capacity - 1)];
		if (_buffer != nullptr)
			MemoryAllocator::free(_buffer, _capacity * sizeof(Task *));
		_buffer = newBuffer;
		_capacity = newCapacity;
		_head = 0;
	}

public:
	TaskDeque() : _buffer(nullptr), _capacity(0), _head(0), _size(0)
	{
	}

	TaskDeque(TaskDeque &&other) noexcept :
		_buffer(other._buffer), _capacity(other._capacity), _head(other._head), _size(other._size)
	{
		other._buffer = nullptr;
		other._capacity = 0;
		other._head = 0;
		other._size = 0;
	}

	TaskDeque(const TaskDeque &) = delete;
	TaskDeque &operator=(const TaskDeque &) = delete;
	TaskDeque &operator=(TaskDeque &&) = delete;

	~TaskDeque()
	{
		if (_buffer != nullptr)
			MemoryAllocator::free(_buffer, _capacity * sizeof(Task *));
	}

	inline bool empty() const
	{
		return _size == 0;
	}

	inline size_t size() const
	{
		return _size;
	}

	inline void push_back(Task *task)
	{
		if (_size == _capacity)
			grow();
		_buffer[(_head + _size) & (_capacity - 1)] = task;
		++_size;
	}

	inline void push_front(Task *task)
	{
		if (_size == _capacity)
			grow();
		_head = (_head + _capacity - 1) & (_capacity - 1);
		_buffer[_head] = task;
		++_size;
	}

	//! The queue must not be empty.
	inline Task *front() const
	{
		assert(_size > 0);
		return _buffer[_head];
	}

	//! The queue must not be empty.
	inline void pop_front()
	{
		assert(_size > 0);
		_head = (_head + 1) & (_capacity - 1);
		--_size;
	}
};

#endif // KORDO_TASK_DEQUE_HPP
