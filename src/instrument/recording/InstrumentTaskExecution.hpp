/*
 * Records the start, end and destruction of a task, each with the task identifier first and the
 * context last. The task is passed explicitly, so an event names it even when the context refers
 * to a different one.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_TASK_EXECUTION_HPP
#define KORDO_INSTRUMENT_RECORDING_TASK_EXECUTION_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void startTask(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void endTask(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}

	inline void destroyTask(task_id_t taskId, InstrumentationContext const &context)
	{
		Recording::record(__func__, taskId, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_TASK_EXECUTION_HPP
