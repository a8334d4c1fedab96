/*
 * Records each change in a task's status as one event: the task, then any detail of the change,
 * then the context. Nothing is remembered between calls, so a task's history comes from reading
 * its events in order, and an impossible sequence is recorded like any other.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_TASK_STATUS_HPP
#define KORDO_INSTRUMENT_RECORDING_TASK_STATUS_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentTaskBlockingReason.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void taskIsPending(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void taskIsReady(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	// wasBlocked is recorded as well, since the event name is the same whichever value it has.
	inline void taskIsExecuting(
		task_id_t taskId,
		bool wasBlocked,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, wasBlocked, context);
	}

	// The reason sits between task and context, in the place where taskIsExecuting puts its flag.
	inline void taskIsBlocked(
		task_id_t taskId,
		task_blocking_reason_t reason,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, reason, context);
	}

	inline void taskIsZombie(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void taskIsBeingDeleted(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void taskHasNewPriority(
		task_id_t taskId,
		long priority,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, priority, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_TASK_STATUS_HPP
