#ifndef KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP
#define KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP

#include <mutex>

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
//! listeners).  Listeners are added only from inside operations run by the
//! servicer and run only on it, so the listener queue needs no lock.
//!
//! No operation is lost: an add either finds the stream busy and queues
//! behind the operation in progress, whose completion the servicer sees
//! under the same lock and then starts the front of the queue, or finds it
//! idle and starts at once.
class AcceleratorStreamThreadSafe : public AcceleratorStream {
	//! Protects the operation queue and the operation in progress.
	std::mutex _op_mtx;

public:
	AcceleratorStreamThreadSafe() : AcceleratorStream(), _op_mtx()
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

	//! The servicer only: reads the operations under the lock and its own
	//! listener queue.
	bool streamPendingExecutors() override
	{
		{
			std::lock_guard<std::mutex> guard(_op_mtx);
			if (_ongoingExecutor || !_queuedStreamExecutors.empty())
				return true;
		}
		return !_queuedEventFinalization.empty();
	}

	void streamServiceLoop() override
	{
		processEvents();
		std::lock_guard<std::mutex> guard(_op_mtx);
		processExecutors();
	}
};

#endif // KORDO_ACCELERATOR_STREAM_THREAD_SAFE_HPP
