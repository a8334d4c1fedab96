/*
 * Records the brackets around blocking, unblocking and timed waiting as separate enter and exit
 * events. No state links the two halves: a test pairs them by the task identifier, which is
 * printed first, and by their order in the thread's list. __func__ gives the bare hook name here
 * because these are ordinary functions.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_BLOCKING_API_HPP
#define KORDO_INSTRUMENT_RECORDING_BLOCKING_API_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterBlockCurrentTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		// The boolean prints as a word, and the context adds no text: it is stored in the event's
		// own field, which event comparison ignores.
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}

	inline void exitBlockCurrentTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}

	inline void enterUnblockTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}

	inline void exitUnblockTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}

	inline void enterWaitFor(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void exitWaitFor(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_BLOCKING_API_HPP
