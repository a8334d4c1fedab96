/*
 * Defines the identifier of a compute place, which prints as "cpu 3", or as "cpu none" when
 * default-constructed.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_ID_HPP

#include <cstdint>

#include "InstrumentRecordedId.hpp"

namespace Instrument {
	namespace Recording {
		struct ComputePlaceIdKind {
			static constexpr char const *name = "cpu";
			// Not 0, because createdCPU uses the virtual CPU number as the value and 0 must stay
			// usable.
			static constexpr uint32_t none = UINT32_MAX;
		};
	}

	typedef Recording::RecordedId<Recording::ComputePlaceIdKind> compute_place_id_t;
}

#endif // KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_ID_HPP
