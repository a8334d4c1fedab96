/*
 * Runs a stream's functions one at a time inside a single long-lived task. Producers append to the
 * queue under the spinlock, and the body pops the front entry, runs it unlocked and deletes it.
 * When the queue is empty the body blocks until a producer or the shutdown notice wakes it. A
 * function's completion callback is reference counted, so it runs after the function and the tasks
 * that joined it have left. Synchronisation is itself a queued function, which gives it its place
 * in the order.
 */
#include <cassert>
#include <cstdlib>
#include <mutex>

#include "StreamExecutor.hpp"
#include "StreamManager.hpp"
#include "system/BlockingAPI.hpp"
#include "system/TaskWait.hpp"

// Starting with _blocked false lets functions be queued before the task is submitted: addFunction
// then only appends and does not try to unblock it.
StreamExecutor::StreamExecutor(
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
	void *symbolsAddress
) :
	Task(argsBlock, argsBlockSize, taskInfo, taskInvokationInfo, parent, instrumentationTaskId,
		flags, taskAccessInfo, taskCountersAddress, taskStatistics, symbolsAddress),
	_streamId(0),
	_blocked(false),
	_mustShutdown(false),
	_queue(),
	_spinlock(),
	_currentCallback(nullptr)
{
}

// Each executor owns its task type, allocated with calloc in StreamManager::createExecutor, hence
// the two calls to free.
StreamExecutor::~StreamExecutor()
{
	kordo_task_info_t *executorInfo = getTaskInfo();
	assert(executorInfo != nullptr && "executorInfo != nullptr");
	assert(executorInfo->implementations != nullptr && "executorInfo->implementations != nullptr");
	free(executorInfo->implementations);
	free(executorInfo);
}

void StreamExecutor::body(kordo_address_translation_entry_t *)
{
	while (true) {
		_spinlock.lock();
		if (_queue.empty()) {
			// Both seen under the lock: nothing queued before the shutdown
			// notice is left behind.
			if (_mustShutdown.load(std::memory_order_seq_cst)) {
				_spinlock.unlock();
				break;
			}
			assert(!_blocked && "!_blocked");
			_blocked = true;
			_spinlock.unlock();
			// Whoever clears _blocked unblocks the task.
			BlockingAPI::blockCurrentTask(false);
			// Being woken does not say why, so the queue and the shutdown flag are examined again.
			continue;
		}

		StreamFunction *function = _queue.front();
		assert(function != nullptr && "function != nullptr");
		_queue.pop_front();
		// Released before the function runs, so that producers are not held up and the function
		// may itself queue work on this stream.
		_spinlock.unlock();

		// The executor is the callback's first participant; the tasks the
		// function submits join it.
		if (function->_callback != nullptr)
			_currentCallback = new StreamFunctionCallback(function->_callback, function->_callbackArgs, 1);

		function->_function(function->_args);

		// Cleared before leaving, because the decrease may delete the callback.
		if (_currentCallback != nullptr) {
			StreamFunctionCallback *callback = _currentCallback;
			_currentCallback = nullptr;
			decreaseCallbackParticipants(callback);
		}
		// The callback record holds its own copies of pointer and argument, so it may outlive the
		// function when child tasks are still participants.
		delete function;
	}
}

void StreamExecutor::addFunction(StreamFunction *function)
{
	assert(function != nullptr);
	bool wasBlocked;
	{
		std::lock_guard<SpinLock> guard(_spinlock);
		_queue.push_back(function);
		// If two producers find the executor blocked, the first reads true and clears it; the
		// second reads false and only appends. A second unblock would have no matching block.
		wasBlocked = _blocked;
		_blocked = false;
	}
	if (wasBlocked)
		BlockingAPI::unblockTask(this, false);
}

void StreamExecutor::notifyShutdown()
{
	bool wasBlocked;
	{
		std::lock_guard<SpinLock> guard(_spinlock);
		_mustShutdown.store(true, std::memory_order_seq_cst);
		wasBlocked = _blocked;
		_blocked = false;
	}
	if (wasBlocked)
		BlockingAPI::unblockTask(this, false);
}

// The callback must still have a participant when this is called, or it could be deleted
// meanwhile. While a function runs, the executor's own share ensures that.
void StreamExecutor::increaseCallbackParticipants(StreamFunctionCallback *callback)
{
	assert(callback != nullptr && "callback != nullptr");
	callback->_callbackParticipants.fetch_add(1, std::memory_order_relaxed);
}

void StreamExecutor::decreaseCallbackParticipants(StreamFunctionCallback *callback)
{
	assert(callback != nullptr && "callback != nullptr");
	// Acq_rel: the last participant sees what every other one did before
	// it left (the function's body, the children's bodies).
	if (callback->_callbackParticipants.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		// fetch_sub returns the old count. A function with two joined tasks has 3 participants;
		// the leavers read 3, 2 and 1, and the one that reads 1 runs the callback.
		callback->_callback(callback->_callbackArgs);
		delete callback;
	}
}

void StreamExecutor::bodyWrapper(void *args, void *, kordo_address_translation_entry_t *)
{
	assert(args != nullptr && "argsBlock != nullptr");
	// The arguments block holds just a pointer to the executor, stored by createExecutor before
	// submission.
	StreamExecutor *executor = *(StreamExecutor **) args;
	assert(executor != nullptr && "executor != nullptr");
	executor->body();
}

void StreamExecutor::taskwaitBody(void *synchronization)
{
	// Every task created by the stream's earlier functions is a child of
	// the executor.
	TaskWait::taskWait("", false);
	assert(synchronization != nullptr && "condVar != nullptr");
	StreamSynchronization *record = (StreamSynchronization *) synchronization;
	// Signal first: after the release the record may already be freed by the waiter.
	record->_condVar.signal();
	StreamSynchronization::release(record);
}

// The function being run has already been popped and is not counted.
size_t StreamExecutor::getQueueSize()
{
	std::lock_guard<SpinLock> guard(_spinlock);
	return _queue.size();
}
