#ifndef KORDO_SPAWN_FUNCTION_HPP
#define KORDO_SPAWN_FUNCTION_HPP

#include <atomic>
#include <map>
#include <string>
#include <utility>

#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "lowlevel/SpinLock.hpp"

// Plain functions run as independent tasks (no parent, no accesses), with
// an optional completion callback that runs once the task and everything it
// created are done.  One task type is synthesised per (function, label)
// pair on first use and kept until the process ends.
class SpawnFunction {
public:
	typedef void (*function_t)(void *);

	//! The synthesised task type's key; the label is owned.
	typedef std::pair<function_t, std::string> task_info_key_t;

	//! The arguments block of every spawned task.
	struct SpawnedFunctionArgsBlock {
		function_t _function;
		void *_args;
		function_t _completionCallback;
		void *_completionArgs;
	};

	//! Spawned tasks created and not yet disposed of; disposal lowers it
	//! after the task's block is freed, and shutdown waits for zero.
	static std::atomic<unsigned int> _pendingSpawnedFunctions;

private:
	//! Task types by key, stored by value in the map's nodes, so that their
	//! addresses never change.  Function-local, so that a spawn from a
	//! load-time constructor finds them built.
	static std::map<task_info_key_t, kordo_task_info_t> &spawnedFunctionInfos();
	static SpinLock &spawnedFunctionInfosLock();

	static kordo_task_invocation_info_t _spawnedFunctionInvocationInfo;

public:
	//! Runs function(args) as a new ready task with no parent; when
	//! completionCallback is not null it runs with completionArgs, on the
	//! thread that disposes of the task, once the task and all its
	//! descendants have finished.  A null label is the empty label.  From
	//! any thread, including threads the runtime did not create;
	//! fromUserCode is true only for the C interface.
	static void spawnFunction(function_t function, void *args,
		function_t completionCallback, void *completionArgs,
		const char *label, bool fromUserCode);

	//! The synthesised task types' body: calls the function.
	static void spawnedFunctionWrapper(void *args, void *deviceEnvironment, kordo_address_translation_entry_t *translationTable);

	//! The synthesised task types' destroy_args_block: runs the completion
	//! callback, if any.
	static void spawnedFunctionDestructor(void *args);

	//! Frees the synthesised implementation records; the task types stay
	//! registered.  At the end of the shutdown, after no spawned task is
	//! left.
	static void shutdown();

	//! Task types synthesised so far; for tests.
	static size_t getNumSpawnedTaskTypes();
};

#endif // KORDO_SPAWN_FUNCTION_HPP
