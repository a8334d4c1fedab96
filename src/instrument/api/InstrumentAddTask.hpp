#ifndef KORDO_INSTRUMENT_API_ADD_TASK_HPP
#define KORDO_INSTRUMENT_API_ADD_TASK_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Task creation, submission and spawning, on the creating or submitting
// thread.  taskRuntimeTransition is true when a running task's user code
// made the call.  Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! First step of task creation, before the task's block is allocated.
	//! Returns the new task's identifier, which the task keeps; the default
	//! one by default.
	template <typename B = Backend>
	inline task_id_t enterCreateTask(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		size_t flags,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskInfo, taskInvokationInfo, flags, taskRuntimeTransition, context);
		return task_id_t();
	}

	//! The task's block is allocated and its arguments block placed, before
	//! the task object is built: argsBlockSize is the size reserved,
	//! originalArgsBlockSize the size the caller asked for.
	template <typename B = Backend>
	inline void createdArgsBlock(
		task_id_t taskId,
		void *argsBlockPointer,
		size_t originalArgsBlockSize,
		size_t argsBlockSize,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, argsBlockPointer, originalArgsBlockSize, argsBlockSize, context);
	}

	//! Last step of task creation.
	template <typename B = Backend>
	inline void exitCreateTask(bool taskRuntimeTransition)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskRuntimeTransition);
	}

	//! First step of submission.
	template <typename B = Backend>
	inline void enterSubmitTask(bool taskRuntimeTransition)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskRuntimeTransition);
	}

	//! Right after enterSubmitTask, once counters and monitoring know the
	//! task: task is the address of the task object.
	template <typename B = Backend>
	inline void createdTask(
		void *task,
		task_id_t taskId,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, task, taskId, context);
	}

	//! Last step of submission, after the task was queued, inlined or
	//! waited for.
	template <typename B = Backend>
	inline void exitSubmitTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! First step of spawning a function.
	template <typename B = Backend>
	inline void enterSpawnFunction(bool taskRuntimeTransition)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskRuntimeTransition);
	}

	//! Last step of spawning a function.
	template <typename B = Backend>
	inline void exitSpawnFunction(bool taskRuntimeTransition)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskRuntimeTransition);
	}

	//! Spawning synthesised a task type and the registry accepted it,
	//! before monitoring registers it.
	template <typename B = Backend>
	inline void registeredNewSpawnedTaskType(kordo_task_info_t *taskInfo)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskInfo);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachAddTaskHook(Visitor &visit)
	{
		visit("enterCreateTask", &enterCreateTask<B>);
		visit("createdArgsBlock", &createdArgsBlock<B>);
		visit("exitCreateTask", &exitCreateTask<B>);
		visit("enterSubmitTask", &enterSubmitTask<B>);
		visit("createdTask", &createdTask<B>);
		visit("exitSubmitTask", &exitSubmitTask<B>);
		visit("enterSpawnFunction", &enterSpawnFunction<B>);
		visit("exitSpawnFunction", &exitSpawnFunction<B>);
		visit("registeredNewSpawnedTaskType", &registeredNewSpawnedTaskType<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_ADD_TASK_HPP
