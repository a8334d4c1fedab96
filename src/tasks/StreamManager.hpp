#ifndef KORDO_STREAM_MANAGER_HPP
#define KORDO_STREAM_MANAGER_HPP

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>

#include "kordo/task-instantiation.h"
#include "lowlevel/ConditionVariable.hpp"
#include "lowlevel/SpinLock.hpp"

class StreamExecutor;
struct StreamFunction;

//! What a stream synchronisation waits on: shared by the waiter and the
//! signalling stream function, and freed by whichever of the two lets go
//! last, so that the signaller never touches it after the waiter left.
struct StreamSynchronization {
	ConditionVariable _condVar;
	std::atomic<int> _holders;

	StreamSynchronization() : _condVar(), _holders(2)
	{
	}

	//! Each of the two holders calls it once, last.
	static void release(StreamSynchronization *synchronization);
};

// The streams: one executor task per stream id ever used, each running its
// stream's functions in order.
//
// Executor creation: the stream's entry is inserted under _spinlock with no
// executor yet; the creating thread then creates the executor task with the
// lock free (creation may run other tasks in place, which may use streams),
// and installs it under the lock again.  Functions that arrive meanwhile are
// parked in the entry, in arrival order, and moved into the executor's queue
// at installation, before any later function can reach it.  So one executor
// exists per id, and nobody waits for a creation.
class StreamManager {
	struct Stream {
		//! Null while its creator builds it.
		StreamExecutor *_executor;

		//! Functions that came while the executor was being built.
		std::deque<StreamFunction *> _early;
	};

	//! By stream id; guarded by _spinlock.
	std::map<size_t, Stream> _executors;
	SpinLock _spinlock;

	//! The singleton; built on first use (or by initialize), so that streams
	//! work before kordo_init.  Acquire loads pair with the release store of
	//! the builder, made under _managerCreationLock.
	static std::atomic<StreamManager *> _manager;
	static SpinLock _managerCreationLock;

	static kordo_task_invocation_info_t _invocationInfo;

	static StreamManager *getManager();

	//! A new executor task for streamId, created but not submitted.
	static StreamExecutor *createExecutor(size_t streamId);

	//! Queues function at the end of the stream, creating its executor on
	//! the stream's first use.
	void addFunctionToStream(size_t streamId, StreamFunction *function);

public:
	//! Executors created and not yet disposed of; disposal lowers it after
	//! the executor's block is freed.
	static std::atomic<unsigned int> _activeStreamExecutors;

	//! Makes the manager ready; may be called more than once.
	static void initialize();

	//! Tells every executor to end once its queue is drained, waits until
	//! all have been disposed of, and destroys the manager.  No stream call
	//! may run at the same time or afterwards.
	static void shutdown();

	//! Queues function(args) on streamId; callback(callbackArgs) runs once
	//! the function returned and every task it created directly has been
	//! disposed of.
	static void createFunction(void (*function)(void *), void *args,
		void (*callback)(void *), void *callbackArgs, const char *label, size_t streamId);

	//! Blocks the calling thread until every function queued on streamId
	//! before it, and every task they created, has finished.
	static void synchronizeStream(size_t streamId);

	//! synchronizeStream over every stream, in ascending id order.
	static void synchronizeAllStreams();

	//! Streams used so far; for tests.
	static size_t getNumStreams();
};

#endif // KORDO_STREAM_MANAGER_HPP
