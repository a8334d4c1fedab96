#ifndef KORDO_STREAM_EXECUTOR_HPP
#define KORDO_STREAM_EXECUTOR_HPP

#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>

#include "Task.hpp"
#include "lowlevel/SpinLock.hpp"

//! One function queued on a stream.
struct StreamFunction {
	void (*_function)(void *);
	void *_args;
	void (*_callback)(void *);
	void *_callbackArgs;
	const char *_label;

	StreamFunction() :
		_function(nullptr), _args(nullptr), _callback(nullptr), _callbackArgs(nullptr), _label(nullptr)
	{
	}

	StreamFunction(void (*function)(void *), void *args, void (*callback)(void *), void *callbackArgs, const char *label) :
		_function(function), _args(args), _callback(callback), _callbackArgs(callbackArgs), _label(label)
	{
	}
};

//! The completion callback of one stream function, shared by the function's
//! run and the tasks it creates: the last participant to leave runs it.
struct StreamFunctionCallback {
	void (*_callback)(void *);
	void *_callbackArgs;
	std::atomic<uint32_t> _callbackParticipants;

	StreamFunctionCallback(void (*callback)(void *), void *callbackArgs, uint32_t participants) :
		_callback(callback), _callbackArgs(callbackArgs), _callbackParticipants(participants)
	{
	}
};

// The long-lived task that runs the functions of one stream, one after
// another, in queue order.
//
// Queue hand-over: producers (addFunction, notifyShutdown) and the executor
// meet under _spinlock.  The executor sets _blocked only with the lock held
// and the queue empty, then blocks; a producer that appends (or announces
// the shutdown) clears _blocked under the same lock and, if it was set,
// unblocks the executor after unlocking.  So exactly one producer unblocks a
// blocked executor, and one that comes before the executor has actually
// blocked is kept by the worker hand-over (the resume waits for the
// suspension).  Functions queued when the shutdown comes still run: the body
// ends only on an empty queue with _mustShutdown set, both seen under the
// lock.
class StreamExecutor : public Task {
	size_t _streamId;

	//! Blocked waiting for work; guarded by _spinlock.
	bool _blocked;

	//! Set once by the manager's shutdown, under _spinlock.
	std::atomic<bool> _mustShutdown;

	//! Functions not started yet, first in first out; guarded by _spinlock.
	std::deque<StreamFunction *> _queue;

	SpinLock _spinlock;

	//! The callback of the function running now, or null; only the
	//! executor's own thread (and tasks it submits, on that thread) use it.
	StreamFunctionCallback *_currentCallback;

public:
	StreamExecutor(
		void *argsBlock,
		size_t argsBlockSize,
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		Task *parent,
		Instrument::task_id_t instrumentationTaskId,
		size_t flags,
		const TaskDataAccessesInfo &taskAccessInfo,
		void *taskCountersAddress,
		void *taskStatistics,
		void *symbolsAddress = nullptr);

	//! Frees the executor's synthesised task type.
	~StreamExecutor() override;

	//! Runs the queued functions until shut down and drained.
	void body(kordo_address_translation_entry_t *translationTable = nullptr) override;

	inline void setStreamId(size_t id)
	{
		_streamId = id;
	}

	inline size_t getStreamId() const
	{
		return _streamId;
	}

	//! Appends function (not null) and wakes the executor if it waits for
	//! work.  From any thread.
	void addFunction(StreamFunction *function);

	//! Tells the executor to end once its queue is empty.
	void notifyShutdown();

	inline StreamFunctionCallback *getCurrentFunctionCallback() const
	{
		return _currentCallback;
	}

	//! A task joins callback (not null) as a participant.
	void increaseCallbackParticipants(StreamFunctionCallback *callback);

	//! A participant leaves callback (not null); the last one runs and
	//! deletes it.
	void decreaseCallbackParticipants(StreamFunctionCallback *callback);

	//! The synthesised task type's body: the block holds the executor.
	static void bodyWrapper(void *args, void *deviceEnvironment, kordo_address_translation_entry_t *translationTable);

	//! The stream function that synchronisation queues: waits for every
	//! task created by the stream's earlier functions, then signals the
	//! synchronisation record (a StreamSynchronization).
	static void taskwaitBody(void *synchronization);

	//! Functions waiting in the queue; for tests.
	size_t getQueueSize();
};

#endif // KORDO_STREAM_EXECUTOR_HPP
