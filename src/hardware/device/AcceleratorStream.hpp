#ifndef KORDO_ACCELERATOR_STREAM_HPP
#define KORDO_ACCELERATOR_STREAM_HPP

#include <functional>

#include "StreamQueue.hpp"

//! An in-order queue of the deferred operations of one task (or of one
//! directory operation) on a device.
//!
//! Two callable shapes: a completion predicate answers true once its
//! operation has finished (it is polled, never waited on); an executor
//! starts an operation (a copy, a submission) and returns its completion
//! predicate.  Operations run strictly one after the other: an executor
//! starts only when the predicate of the one before has answered true.
//! Event listeners are predicates of their own queue, drained
//! independently of the operations.
//!
//! Nothing runs in the background: the stream advances only when its owner
//! calls streamServiceLoop, and each call completes at most one operation
//! and starts at most one, so N queued operations need at least N passes.
//!
//! States of the operation queue: idle (_ongoingExecutor false, nothing
//! queued) -> busy (an operation in progress, others possibly queued) ->
//! idle once the last predicate has answered true.  An operation added to an
//! idle stream starts before addOperation returns.
//!
//! A plain stream belongs to one thread: the service thread of its
//! accelerator, or the worker that spins on a private stream.  Operations
//! and listeners may add operations and listeners to their own stream.
class AcceleratorStream {
public:
	typedef std::function<bool()> predicate_t;
	typedef std::function<predicate_t()> executor_t;
	typedef std::function<void()> context_t;

protected:
	//! An operation not yet started: an executor, or a predicate queued in
	//! place of an executor that starts nothing and returns it (kept as
	//! such, so that queueing a predicate wraps nothing).
	struct QueuedOperation {
		executor_t _executor;
		predicate_t _predicate;
	};

	StreamQueue<QueuedOperation> _queuedStreamExecutors;
	StreamQueue<predicate_t> _queuedEventFinalization;
	//! The predicate of the operation in progress; empty when idle.
	predicate_t _currentStreamExecutorFinished;
	bool _ongoingExecutor;
	//! Called after each state change so that the device context stays
	//! current; a new stream's does nothing.
	context_t _activateContext;

	//! The executor form of this class, for both forms.
	void addQueuedOperation(QueuedOperation operation);

	//! Starts operation on the idle stream.
	void startOperation(QueuedOperation &operation);

public:
	AcceleratorStream();

	virtual ~AcceleratorStream();

	//! The predicate is first evaluated when every operation before it has
	//! finished.
	virtual void addOperation(predicate_t predicate);

	//! Starts the executor at once on an idle stream; queues it otherwise.
	virtual void addOperation(executor_t executor);

	//! Whether an operation is queued or in progress, or a listener is
	//! pending.
	virtual bool streamPendingExecutors();

	virtual void streamAddEventListener(predicate_t predicate);

	//! One service pass: processEvents, then processExecutors.
	virtual void streamServiceLoop();

	void addContext(context_t activateContext);

	//! Drops the listeners that answer true, in order, up to the first one
	//! that answers false.
	void processEvents();

	//! Completes the operation in progress if its predicate answers true,
	//! and then starts the next queued one.
	void processExecutors();
};

#endif // KORDO_ACCELERATOR_STREAM_HPP
