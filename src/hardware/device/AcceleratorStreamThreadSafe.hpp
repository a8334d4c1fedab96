#ifndef KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP
#define KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP

#include <cassert>
#include <mutex>
#include <vector>

#include "AcceleratorStream.hpp"

//! A stream that any thread may add operations to while one thread services
//! it (the directory's taskwait stream).
//!
//! Roles: producers call addOperation from any thread; one servicer at a
//! time calls streamServiceLoop and streamPendingExecutors (the servicer may
//! change, but its passes must be ordered by a lock or a hand-over of the
//! caller's own).  _op_mtx protects the operation queue, the operation in
//! progress and _ongoingExecutor: both addOperation forms take it, and the
//! servicer takes it around processExecutors, so predicates and executors
//! run under it and must not add operations to this stream (they may add
//! listeners).  Listeners run only on the servicer, but are added from any
//! thread: an executor that an add on an idle stream starts runs on the
//! producer.  So they arrive in a list of their own under _listener_mtx,
//! which the servicer moves behind its listener queue at the start of each
//! pass; a listener added during a pass runs from the next one.
//!
//! No operation is lost: an add either finds the stream busy and queues
//! behind the operation in progress, whose completion the servicer sees
//! under the same lock and then starts the front of the queue, or finds it
//! idle and starts at once.
class AcceleratorStreamThreadSafe : public AcceleratorStream {
	//! Protects the operation queue and the operation in progress.
	std::mutex _op_mtx;
	//! Protects _incomingListeners.
	std::mutex _listener_mtx;
	//! Listeners added since the servicer's last pass began.
	std::vector<predicate_t> _incomingListeners;

	void takeIncomingListeners()
	{
		std::lock_guard<std::mutex> guard(_listener_mtx);
		for (predicate_t &listener : _incomingListeners)
			_queuedEventFinalization.push_back(std::move(listener));
		_incomingListeners.clear();
	}

public:
	AcceleratorStreamThreadSafe() : AcceleratorStream(), _op_mtx(), _listener_mtx(), _incomingListeners()
	{
	}

	void addOperation(predicate_t predicate) override
	{
		std::lock_guard<std::mutex> guard(_op_mtx);
		AcceleratorStream::addOperation(std::move(predicate));
	}

	void addOperation(executor_t executor) override
	{
		std::lock_guard<std::mutex> guard(_op_mtx);
		AcceleratorStream::addOperation(std::move(executor));
	}

	//! Any thread.
	void streamAddEventListener(predicate_t predicate) override
	{
		assert(predicate);
		std::lock_guard<std::mutex> guard(_listener_mtx);
		_incomingListeners.push_back(std::move(predicate));
	}

	//! The servicer only: reads the operations and the incoming listeners
	//! under their locks, and its own listener queue.
	bool streamPendingExecutors() override
	{
		{
			std::lock_guard<std::mutex> guard(_op_mtx);
			if (_ongoingExecutor || !_queuedStreamExecutors.empty())
				return true;
		}
		{
			std::lock_guard<std::mutex> guard(_listener_mtx);
			if (!_incomingListeners.empty())
				return true;
		}
		return !_queuedEventFinalization.empty();
	}

	void streamServiceLoop() override
	{
		takeIncomingListeners();
		processEvents();
		std::lock_guard<std::mutex> guard(_op_mtx);
		processExecutors();
	}
};

#endif // KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP
