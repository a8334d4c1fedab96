/*
 * Records one event for a task's registration of a memory access, with the context kept beside the
 * text.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_HPP
#define KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void registerTaskAccess(
		task_id_t taskId,
		DataAccessType accessType,
		bool weak,
		void *start,
		size_t length,
		InstrumentationContext const &context
	) {
		// accessType prints as a number through its own append overload, and start prints as an
		// address, so the memory it points to is not read.
		Recording::record(__func__, taskId, accessType, weak, start, length, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_HPP
