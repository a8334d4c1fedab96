/*
 * Turns the steps of task creation, submission and spawning into events on the calling thread's
 * list. enterCreateTask produces the task's identifier, and the later hooks that take a task_id_t
 * print the one they are handed, so a test can follow one task through the sequence. Hooks that
 * take only taskRuntimeTransition name no task, so their events can be tied to one only by their
 * position in the list.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_ADD_TASK_HPP
#define KORDO_INSTRUMENT_RECORDING_ADD_TASK_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline task_id_t enterCreateTask(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		size_t flags,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		// Drawn before recording, because the same value must be both the last printed argument
		// and the result that the caller passes to later hooks.
		task_id_t taskId(Recording::newId());
		Recording::record(__func__, taskInfo, taskInvokationInfo, flags, taskRuntimeTransition, context, taskId);
		return taskId;
	}

	inline void createdArgsBlock(
		task_id_t taskId,
		void *argsBlockPointer,
		size_t originalArgsBlockSize,
		size_t argsBlockSize,
		InstrumentationContext const &context
	) {
		// The block is recorded as an address and two decimal sizes; its contents are not read.
		Recording::record(__func__, taskId, argsBlockPointer, originalArgsBlockSize, argsBlockSize, context);
	}

	inline void exitCreateTask(bool taskRuntimeTransition)
	{
		Recording::record(__func__, taskRuntimeTransition);
	}

	inline void enterSubmitTask(bool taskRuntimeTransition)
	{
		Recording::record(__func__, taskRuntimeTransition);
	}

	inline void createdTask(
		void *task,
		task_id_t taskId,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, task, taskId, context);
	}

	inline void exitSubmitTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}

	inline void enterSpawnFunction(bool taskRuntimeTransition)
	{
		Recording::record(__func__, taskRuntimeTransition);
	}

	inline void exitSpawnFunction(bool taskRuntimeTransition)
	{
		Recording::record(__func__, taskRuntimeTransition);
	}

	inline void registeredNewSpawnedTaskType(kordo_task_info_t *taskInfo)
	{
		Recording::record(__func__, taskInfo);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_ADD_TASK_HPP
