#ifndef KORDO_ACCELERATOR_STREAM_HPP
#define KORDO_ACCELERATOR_STREAM_HPP

#include <cassert>
#include <cstddef>
#include <functional>

#include "lowlevel/FatalErrorHandler.hpp"

// Stand-in until the accelerators land: an in-order stream of deferred
// operations, each a callable that reports whether it completed, with room
// for a few operations held in the object itself, so that a stream built on
// a worker's stack allocates nothing.  One thread uses a stream.
class AcceleratorStream {
	static constexpr size_t _capacity = 4;

	std::function<bool()> _operations[_capacity];
	size_t _first;
	size_t _count;

public:
	AcceleratorStream() : _operations(), _first(0), _count(0)
	{
	}

	AcceleratorStream(const AcceleratorStream &) = delete;
	AcceleratorStream &operator=(const AcceleratorStream &) = delete;

	//! Queues an operation behind the others.
	inline void addOperation(std::function<bool()> operation)
	{
		FatalErrorHandler::failIf(_count == _capacity, "Too many operations queued on an accelerator stream");
		_operations[(_first + _count) % _capacity] = std::move(operation);
		_count++;
	}

	//! Whether queued operations remain.
	inline bool streamPendingExecutors() const
	{
		return _count > 0;
	}

	//! Runs the operations in order and retires those that completed; stops
	//! at the first one that did not.
	inline void streamServiceLoop()
	{
		while (_count > 0) {
			std::function<bool()> &operation = _operations[_first];
			if (!operation())
				return;
			operation = nullptr;
			_first = (_first + 1) % _capacity;
			_count--;
		}
	}
};

#endif // KORDO_ACCELERATOR_STREAM_HPP
