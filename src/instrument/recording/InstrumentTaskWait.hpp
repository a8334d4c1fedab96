/*
 * Records entry to and exit from a taskwait, keeping no state that would pair the two.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_TASK_WAIT_HPP
#define KORDO_INSTRUMENT_RECORDING_TASK_WAIT_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	// Two task identifiers of the same type are recorded, the waiting task first and if0TaskId
	// after the source text, so their order is what tells them apart.
	inline void enterTaskWait(
		task_id_t taskId,
		char const *invocationSource,
		task_id_t if0TaskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, invocationSource, if0TaskId, taskRuntimeTransition, context);
	}

	inline void exitTaskWait(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, taskId, taskRuntimeTransition, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_TASK_WAIT_HPP
