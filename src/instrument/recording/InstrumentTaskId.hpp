/*
 * Defines task_id_t as RecordedId tagged with TaskIdKind, which keeps it a distinct type from
 * identifiers built on other tags.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_TASK_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_TASK_ID_HPP

#include <cstdint>

#include "InstrumentRecordedId.hpp"

namespace Instrument {
	namespace Recording {
		struct TaskIdKind {
			static constexpr char const *name = "task";
			static constexpr uint32_t none = 0;
		};
	}

	typedef Recording::RecordedId<Recording::TaskIdKind> task_id_t;
}

#endif // KORDO_INSTRUMENT_RECORDING_TASK_ID_HPP
