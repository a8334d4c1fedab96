/*
 * Turns a plain function call into a parentless task. A spawn raises the pending counter, finds or
 * builds the task type for its function and label, fills the task's arguments block and submits
 * it. The runtime later enters through the type's two hooks: the wrapper calls the function, and
 * the destructor runs the completion callback. The type map and its lock are shared by spawning
 * threads, and shutdown frees what the types allocated.
 */
#include <cassert>
#include <cstdlib>
#include <mutex>

#include <InstrumentAddTask.hpp>

#include "AddTask.hpp"
#include "SpawnFunction.hpp"
#include "Task.hpp"
#include "TaskInfoManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "kordo/tasks.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "monitoring/Monitoring.hpp"
#include "system/RuntimeState.hpp"
#include "system/TrackingPoints.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

std::atomic<unsigned int> SpawnFunction::_pendingSpawnedFunctions(0);

kordo_task_invocation_info_t SpawnFunction::_spawnedFunctionInvocationInfo = {"Spawned from external code"};

std::map<SpawnFunction::task_info_key_t, kordo_task_info_t> &SpawnFunction::spawnedFunctionInfos()
{
	static std::map<task_info_key_t, kordo_task_info_t> infos;
	return infos;
}

SpinLock &SpawnFunction::spawnedFunctionInfosLock()
{
	static SpinLock lock;
	return lock;
}

void SpawnFunction::spawnFunction(
	function_t function, void *args,
	function_t completionCallback, void *completionArgs,
	const char *label, bool fromUserCode
) {
	Task *creator = WorkerThread::getCurrentTask();
	TrackingPoints::enterSpawnFunction(creator, fromUserCode);

	// Counted before the task exists, because disposal lowers the counter and may come as soon as
	// the task is submitted. Counting later could take it below zero, which wraps.
	_pendingSpawnedFunctions.fetch_add(1, std::memory_order_seq_cst);

	// A null label and "" give the same key. The string copies the label, so the caller's buffer
	// need not outlive the call.
	task_info_key_t key(function, (label != nullptr) ? label : "");

	kordo_task_info_t *taskInfo = nullptr;
	{
		// Registered under the lock: no task of a type is created before the
		// type is registered, and a type is registered once.
		std::lock_guard<SpinLock> guard(spawnedFunctionInfosLock());
		// emplace leaves an existing entry alone, and inserted.second is true only for a new key.
		// Spawning f with "a" twice and then with "b" builds two types.
		auto inserted = spawnedFunctionInfos().emplace(key, kordo_task_info_t());
		// Still used after the lock is released, which works because entries are not erased, not
		// even by shutdown.
		taskInfo = &inserted.first->second;
		if (inserted.second) {
			taskInfo->implementation_count = 1;
			taskInfo->implementations = (kordo_task_implementation_info_t *)
				calloc(1, sizeof(kordo_task_implementation_info_t));
			assert(taskInfo->implementations != nullptr && "taskInfo->implementations != nullptr");
			taskInfo->implementations[0].device_type_id = kordo_host_device;
			taskInfo->implementations[0].run = spawnedFunctionWrapper;
			// The map's key owns the text.
			taskInfo->implementations[0].task_type_label = inserted.first->first.second.c_str();
			taskInfo->implementations[0].declaration_source = "Spawned Task";
			taskInfo->destroy_args_block = spawnedFunctionDestructor;

			// Registration comes after the fields are filled in, so the registries receive a
			// complete type.
			TaskInfoManager::registerTaskInfo(taskInfo);
			Instrument::registeredNewSpawnedTaskType(taskInfo);
			Monitoring::registerTasktype(taskInfo);
		}
	}

	// Spawned from the start: the creation flags are never written later.
	const size_t flags = kordo_waiting_task | (((size_t) 1) << Task::spawned_flag);
	// The null block goes with flags that lack kordo_preallocated_args_block: the arguments live
	// inside the task's own allocation.
	Task *task = AddTask::createTask(taskInfo, &_spawnedFunctionInvocationInfo, nullptr,
		sizeof(SpawnedFunctionArgsBlock), flags, 0, false);
	assert(task != nullptr && "task != nullptr");

	SpawnedFunctionArgsBlock *argsBlock = (SpawnedFunctionArgsBlock *) task->getArgsBlock();
	assert(argsBlock != nullptr && "argsBlock != nullptr");
	argsBlock->_function = function;
	argsBlock->_args = args;
	argsBlock->_completionCallback = completionCallback;
	argsBlock->_completionArgs = completionArgs;

	// The parent is null even when a task is spawning; creator serves only the tracking points.
	// The task must not be touched after this call.
	AddTask::submitTask(task, nullptr, false);

	TrackingPoints::exitSpawnFunction(creator, fromUserCode);
}

void SpawnFunction::spawnedFunctionWrapper(void *args, void *, kordo_address_translation_entry_t *)
{
	SpawnedFunctionArgsBlock *argsBlock = (SpawnedFunctionArgsBlock *) args;
	assert(argsBlock != nullptr && "argsBlock != nullptr");
	argsBlock->_function(argsBlock->_args);
}

// Runs when the arguments block is destroyed, so the callback and its argument are still readable
// here.
void SpawnFunction::spawnedFunctionDestructor(void *args)
{
	SpawnedFunctionArgsBlock *argsBlock = (SpawnedFunctionArgsBlock *) args;
	assert(argsBlock != nullptr && "argsBlock != nullptr");
	if (argsBlock->_completionCallback != nullptr)
		argsBlock->_completionCallback(argsBlock->_completionArgs);
}

// The map entries stay, with null implementations. No spawn may follow, since a known key is not
// set up again, and a second call would fail the assertion if there are entries.
void SpawnFunction::shutdown()
{
	std::lock_guard<SpinLock> guard(spawnedFunctionInfosLock());
	for (auto &entry : spawnedFunctionInfos()) {
		kordo_task_info_t &taskInfo = entry.second;
		assert(taskInfo.implementations != nullptr && "implementations != nullptr");
		free(taskInfo.implementations);
		taskInfo.implementations = nullptr;
	}
}

// Counts distinct function and label pairs, not spawns.
size_t SpawnFunction::getNumSpawnedTaskTypes()
{
	std::lock_guard<SpinLock> guard(spawnedFunctionInfosLock());
	return spawnedFunctionInfos().size();
}

extern "C" KORDO_EXPORT void kordo_spawn_function(
	void (*function)(void *), void *args,
	void (*completion_callback)(void *), void *completion_args,
	const char *label
) {
	// A null function would be called on a worker, far from the mistake.
	if (function == nullptr)
		FatalErrorHandler::fail("kordo_spawn_function called with a null function");
	// Checked before the pending counter or the type map is touched.
	RuntimeState::checkUsable("kordo_spawn_function");
	SpawnFunction::spawnFunction(function, args, completion_callback, completion_args, label, true);
}
