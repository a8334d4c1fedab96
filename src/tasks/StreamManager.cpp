/*
 * Maps stream ids to executor tasks and routes functions to them. The first function for an id
 * creates the executor and submits it; later ones go straight to its queue, or to a waiting list
 * while it is still being made. Synchronising queues a marker function on one stream or on all of
 * them and waits for its signal. The manager is a singleton built on first use, and shutdown tells
 * the executors to finish, waits until none is left and then deletes it. Where both locks are
 * needed, the manager's is taken before the executor's.
 */
#include <cassert>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "AddTask.hpp"
#include "StreamExecutor.hpp"
#include "StreamManager.hpp"
#include "Task.hpp"
#include "kordo/tasks.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "system/RuntimeState.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

std::atomic<StreamManager *> StreamManager::_manager(nullptr);
SpinLock StreamManager::_managerCreationLock;
kordo_task_invocation_info_t StreamManager::_invocationInfo = {"Spawned as a StreamExecutor"};
std::atomic<unsigned int> StreamManager::_activeStreamExecutors(0);

// Called once by the waiting thread and once by taskwaitBody. Either may come last, so neither may
// touch the record afterwards.
void StreamSynchronization::release(StreamSynchronization *synchronization)
{
	assert(synchronization != nullptr);
	// Acq_rel: whoever frees it comes after the other's last use.
	if (synchronization->_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
		delete synchronization;
}

StreamManager *StreamManager::getManager()
{
	// Acquire: pairs with the release store below.
	StreamManager *manager = _manager.load(std::memory_order_acquire);
	if (manager == nullptr) {
		std::lock_guard<SpinLock> guard(_managerCreationLock);
		// Looked up again because another thread may have built the manager while this one waited
		// for the lock. Relaxed is enough here, as the lock orders it after that thread's store.
		manager = _manager.load(std::memory_order_relaxed);
		if (manager == nullptr) {
			manager = new StreamManager();
			_manager.store(manager, std::memory_order_release);
		}
	}
	assert(manager != nullptr && "_manager != nullptr");
	return manager;
}

// Builds the manager early, so that later callers just load the pointer.
void StreamManager::initialize()
{
	getManager();
}

StreamExecutor *StreamManager::createExecutor(size_t streamId)
{
	// Every executor gets a task type of its own, which its destructor frees; sharing one between
	// streams would free it twice. calloc leaves the fields not set here zero.
	kordo_task_info_t *executorInfo = (kordo_task_info_t *) calloc(1, sizeof(kordo_task_info_t));
	assert(executorInfo != nullptr && "executorInfo != nullptr");
	executorInfo->implementations = (kordo_task_implementation_info_t *) calloc(1, sizeof(kordo_task_implementation_info_t));
	assert(executorInfo->implementations != nullptr && "executorInfo->implementations != nullptr");
	executorInfo->implementation_count = 1;
	executorInfo->implementations[0].device_type_id = kordo_host_device;
	executorInfo->implementations[0].run = StreamExecutor::bodyWrapper;
	executorInfo->implementations[0].task_type_label = "StreamExecutor";
	executorInfo->implementations[0].declaration_source = "Stream Executor spawned within the runtime";

	// The flag marks the task as a stream executor, which the cast below relies on.
	const size_t flags = ((size_t) 1) << Task::stream_executor_flag;
	StreamExecutor *executor = (StreamExecutor *) AddTask::createTask(executorInfo, &_invocationInfo,
		nullptr, sizeof(StreamExecutor *), flags, 0, false);
	assert(executor != nullptr && "executor != nullptr");
	assert(executor->isStreamExecutor());

	StreamExecutor **argsBlock = (StreamExecutor **) executor->getArgsBlock();
	assert(argsBlock != nullptr && "argsBlock != nullptr");
	*argsBlock = executor;
	// The block and the id are set before the executor is submitted, as bodyWrapper reads the
	// block first.
	executor->setStreamId(streamId);
	return executor;
}

// Takes over function, which the executor deletes after running it. Functions added by one thread
// to one stream run in the order of the calls.
void StreamManager::addFunctionToStream(size_t streamId, StreamFunction *function)
{
	assert(function != nullptr);

	_spinlock.lock();
	auto it = _executors.find(streamId);
	if (it != _executors.end()) {
		StreamExecutor *executor = it->second._executor;
		// An entry with a null executor means another call is still creating it. The function is
		// parked instead of making a second executor for the same stream.
		if (executor == nullptr) {
			// Its creator installs it, with these, ahead of anything later.
			it->second._early.push_back(function);
			_spinlock.unlock();
		} else {
			_spinlock.unlock();
			executor->addFunction(function);
		}
		return;
	}
	// This placeholder claims the id before the lock is dropped, so that just one caller creates
	// the executor.
	Stream &stream = _executors[streamId];
	stream._executor = nullptr;
	_spinlock.unlock();

	// Without the lock: creation may run other tasks on this thread.
	StreamExecutor *executor = createExecutor(streamId);
	// The creator's function goes in before the executor is published. If A creates the stream
	// while B and then C arrive, the queue becomes A, B, C.
	executor->addFunction(function);

	// Moving the parked functions and publishing the executor happen under one lock, otherwise a
	// newcomer could append directly and overtake a parked function.
	_spinlock.lock();
	// Map nodes are stable: the entry is the same.
	for (StreamFunction *early : stream._early)
		executor->addFunction(early);
	stream._early.clear();
	stream._executor = executor;
	_spinlock.unlock();

	// Raised before submission: the executor may end at any moment after it, and lowering a zero
	// count would wrap and keep shutdown waiting.
	_activeStreamExecutors.fetch_add(1, std::memory_order_seq_cst);
	AddTask::submitTask(executor, nullptr, false);
}

void StreamManager::createFunction(
	void (*function)(void *), void *args,
	void (*callback)(void *), void *callbackArgs,
	const char *label, size_t streamId
) {
	StreamManager *manager = getManager();
	StreamFunction *streamFunction = new StreamFunction(function, args, callback, callbackArgs, label);
	assert(streamFunction != nullptr && "streamFunction != nullptr");
	manager->addFunctionToStream(streamId, streamFunction);
}

// Blocks the caller until the functions queued earlier on the stream, and the tasks they created,
// are done. An unknown id creates the stream, whose first function is then the marker.
void StreamManager::synchronizeStream(size_t streamId)
{
	StreamManager *manager = getManager();

	StreamSynchronization *synchronization = new StreamSynchronization();
	StreamFunction *taskwait = new StreamFunction();
	assert(taskwait != nullptr && "taskwait != nullptr");
	// The marker has no callback, so the executor sets up no callback record for it.
	taskwait->_function = StreamExecutor::taskwaitBody;
	taskwait->_args = synchronization;
	manager->addFunctionToStream(streamId, taskwait);

	synchronization->_condVar.wait();
	StreamSynchronization::release(synchronization);
}

// Covers the streams known when the lock is taken; a stream created later is not waited for. With
// no streams it returns at once.
void StreamManager::synchronizeAllStreams()
{
	StreamManager *manager = getManager();

	std::vector<StreamSynchronization *> synchronizations;
	{
		std::lock_guard<SpinLock> guard(manager->_spinlock);
		synchronizations.reserve(manager->_executors.size());
		for (auto &entry : manager->_executors) {
			StreamSynchronization *synchronization = new StreamSynchronization();
			StreamFunction *taskwait = new StreamFunction();
			assert(taskwait != nullptr && "taskwait != nullptr");
			taskwait->_function = StreamExecutor::taskwaitBody;
			taskwait->_args = synchronization;

			Stream &stream = entry.second;
			// A stream still being created gets its marker through the waiting list, behind the
			// functions already parked there.
			if (stream._executor != nullptr)
				stream._executor->addFunction(taskwait);
			else
				stream._early.push_back(taskwait);
			synchronizations.push_back(synchronization);
		}
	}

	// Waits without the manager's lock, since running functions may need it to queue more work.
	// The markers are all queued by now, so the streams drain side by side and the order of
	// waiting does not matter.
	for (StreamSynchronization *synchronization : synchronizations) {
		synchronization->_condVar.wait();
		StreamSynchronization::release(synchronization);
	}
}

// Does nothing when no manager was ever built. Otherwise no stream may still be under creation, as
// the loop needs an executor in every entry.
void StreamManager::shutdown()
{
	StreamManager *manager = _manager.load(std::memory_order_acquire);
	if (manager == nullptr)
		return;

	{
		std::lock_guard<SpinLock> guard(manager->_spinlock);
		for (auto &entry : manager->_executors) {
			StreamExecutor *executor = entry.second._executor;
			assert(executor != nullptr && "executor != nullptr");
			executor->notifyShutdown();
		}
	}

	// Every executor drains its queue, returns from its body and is
	// disposed of; the count falls after each block is freed.
	while (_activeStreamExecutors.load(std::memory_order_seq_cst) != 0)
		std::this_thread::yield();

	// Reached once the executors are gone. A later getManager would build a fresh, empty manager.
	_manager.store(nullptr, std::memory_order_release);
	delete manager;
}

// Includes streams still being created. Entries are not removed, so the number does not fall while
// the manager lives.
size_t StreamManager::getNumStreams()
{
	StreamManager *manager = getManager();
	std::lock_guard<SpinLock> guard(manager->_spinlock);
	return manager->_executors.size();
}

extern "C" {

// The label pointer is stored, not copied, in the stream function. A null callback is allowed and
// means that nothing runs on completion.
KORDO_EXPORT void kordo_stream_spawn_function(
	void (*function)(void *), void *args,
	void (*callback)(void *), void *callback_args,
	const char *label, size_t stream_id
) {
	if (function == nullptr)
		FatalErrorHandler::fail("kordo_stream_spawn_function called with a null function");
	// The manager would be made anew over a runtime that is down.
	RuntimeState::checkUsable("kordo_stream_spawn_function");
	StreamManager::createFunction(function, args, callback, callback_args, label, stream_id);
}

KORDO_EXPORT void kordo_stream_synchronize(size_t stream_id)
{
	// Checked first because synchronizeStream would otherwise build a manager and perhaps an
	// executor.
	RuntimeState::checkUsable("kordo_stream_synchronize");
	StreamManager::synchronizeStream(stream_id);
}

KORDO_EXPORT void kordo_stream_synchronize_all(void)
{
	RuntimeState::checkUsable("kordo_stream_synchronize_all");
	StreamManager::synchronizeAllStreams();
}

} // extern "C"
