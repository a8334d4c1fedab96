/*
 * Defines thread_id_t as RecordedId tagged with ThreadIdKind, so a task identifier, built on
 * another tag, is a different type.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_THREAD_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_THREAD_ID_HPP

#include <cstdint>

#include "InstrumentRecordedId.hpp"

namespace Instrument {
	namespace Recording {
		struct ThreadIdKind {
			static constexpr char const *name = "thread";
			static constexpr uint32_t none = 0;
		};
	}

	typedef Recording::RecordedId<Recording::ThreadIdKind> thread_id_t;
}

#endif // KORDO_INSTRUMENT_RECORDING_THREAD_ID_HPP
