#ifndef KORDO_INSTRUMENT_NULL_ADD_TASK_HPP
#define KORDO_INSTRUMENT_NULL_ADD_TASK_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Task creation, submission and spawning.  Called on the creating or
// submitting thread; taskRuntimeTransition is true when a running task's
// user code made the call.

namespace Instrument {
	//! First step of task creation, before the task's block is allocated.
	//! Returns the new task's identifier (the default one here).
	inline task_id_t enterCreateTask(
		kordo_task_info_t * /* taskInfo */,
		kordo_task_invocation_info_t * /* taskInvokationInfo */,
		size_t /* flags */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
		return task_id_t();
	}

	//! The arguments block was placed: argsBlockSize is the size reserved,
	//! originalArgsBlockSize the size the caller asked for.
	inline void createdArgsBlock(
		task_id_t /* taskId */,
		void * /* argsBlockPointer */,
		size_t /* originalArgsBlockSize */,
		size_t /* argsBlockSize */,
		InstrumentationContext const & /* context */
	) {
	}

	//! Last step of task creation.
	inline void exitCreateTask(bool /* taskRuntimeTransition */)
	{
	}

	//! First step of submission.
	inline void enterSubmitTask(bool /* taskRuntimeTransition */)
	{
	}

	//! The task object (its address) is known to the runtime.
	inline void createdTask(
		void * /* task */,
		task_id_t /* taskId */,
		InstrumentationContext const & /* context */
	) {
	}

	//! Last step of submission, after the task was queued, inlined or
	//! waited for.
	inline void exitSubmitTask(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! First step of spawning a function.
	inline void enterSpawnFunction(bool /* taskRuntimeTransition */)
	{
	}

	//! Last step of spawning a function.
	inline void exitSpawnFunction(bool /* taskRuntimeTransition */)
	{
	}

	//! Spawning synthesised and registered a new task type.
	inline void registeredNewSpawnedTaskType(kordo_task_info_t * /* taskInfo */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_ADD_TASK_HPP
