#ifndef KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_ID_HPP
#define KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_ID_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one compute place.  Carries nothing in this back-end: the
	//! number it is built from is dropped.
	struct compute_place_id_t {
		compute_place_id_t()
		{
		}

		explicit compute_place_id_t(uint32_t)
		{
		}

		bool operator==(compute_place_id_t const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_ID_HPP
