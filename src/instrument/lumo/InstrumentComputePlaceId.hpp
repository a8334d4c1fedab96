#ifndef KORDO_INSTRUMENT_LUMO_COMPUTE_PLACE_ID_HPP
#define KORDO_INSTRUMENT_LUMO_COMPUTE_PLACE_ID_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one compute place by its virtual CPU index; -1 for none.
	struct compute_place_id_t {
		int32_t _id;

		compute_place_id_t() :
			_id(-1)
		{
		}

		explicit compute_place_id_t(uint32_t virtualCPUId) :
			_id((int32_t) virtualCPUId)
		{
		}

		bool operator==(compute_place_id_t const &other) const
		{
			return _id == other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_COMPUTE_PLACE_ID_HPP
