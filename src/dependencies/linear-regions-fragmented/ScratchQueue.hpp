#ifndef KORDO_SCRATCH_QUEUE_HPP
#define KORDO_SCRATCH_QUEUE_HPP

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

//! A first-in-first-out queue for the scratch record: appends at the back
//! (also while it is being drained from the front), storage from the
//! runtime allocator, and none at all until the first append, so that the
//! short-lived records built on the stack cost no allocation.  Emptying it
//! keeps the storage for the next use.  One thread at a time.
template <typename T>
class ScratchQueue {
	std::vector<T, TemplateAllocator<T>> _items;
	//! The front is _items[_head].
	size_t _head;

public:
	typedef typename std::vector<T, TemplateAllocator<T>>::iterator iterator;
	typedef typename std::vector<T, TemplateAllocator<T>>::const_iterator const_iterator;

	ScratchQueue() :
		_items(), _head(0)
	{
	}

	inline bool empty() const
	{
		return _head == _items.size();
	}

	inline size_t size() const
	{
		return _items.size() - _head;
	}

	inline void push_back(const T &item)
	{
		_items.push_back(item);
	}

	inline void push_back(T &&item)
	{
		_items.push_back(std::move(item));
	}

	template <typename... Args>
	inline void emplace_back(Args &&... args)
	{
		_items.emplace_back(std::forward<Args>(args)...);
	}

	//! Valid until the next append.
	inline T &front()
	{
		assert(!empty());
		return _items[_head];
	}

	inline void pop_front()
	{
		assert(!empty());
		_head++;
		if (_head == _items.size())
			clear();
	}

	inline void clear()
	{
		_items.clear();
		_head = 0;
	}

	inline iterator begin()
	{
		return _items.begin() + _head;
	}

	inline iterator end()
	{
		return _items.end();
	}

	inline const_iterator begin() const
	{
		return _items.begin() + _head;
	}

	inline const_iterator end() const
	{
		return _items.end();
	}
};

#endif // KORDO_SCRATCH_QUEUE_HPP
