/*
 * Defines the identifier of a data access, which prints as "access 5", or as "access none" when
 * default-constructed.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_DATA_ACCESS_ID_HPP
#define KORDO_INSTRUMENT_RECORDING_DATA_ACCESS_ID_HPP

#include <cstdint>

#include "InstrumentRecordedId.hpp"

namespace Instrument {
	namespace Recording {
		struct DataAccessIdKind {
			static constexpr char const *name = "access";
			// Free to mean none because the identifier counter starts at 1.
			static constexpr uint32_t none = 0;
		};
	}

	typedef Recording::RecordedId<Recording::DataAccessIdKind> data_access_id_t;
}

#endif // KORDO_INSTRUMENT_RECORDING_DATA_ACCESS_ID_HPP
