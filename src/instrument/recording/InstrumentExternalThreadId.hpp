/*
 * Defines the identifier of an external thread, which prints as "external-thread 2", or with
 * "none" when default-constructed.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_ID_HPP

#include <cstdint>

#include "InstrumentRecordedId.hpp"

namespace Instrument {
	namespace Recording {
		struct ExternalThreadIdKind {
			static constexpr char const *name = "external-thread";
			// Matches no first-drawn identifier, since the counter starts at 1.
			static constexpr uint32_t none = 0;
		};
	}

	typedef Recording::RecordedId<Recording::ExternalThreadIdKind> external_thread_id_t;
}

#endif // KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_ID_HPP
