#ifndef KORDO_INSTRUMENT_VERBOSE_COMPUTE_PLACE_ID_HPP
#define KORDO_INSTRUMENT_VERBOSE_COMPUTE_PLACE_ID_HPP

#include <cstdint>

#include "support/ConcurrentUnorderedListSlotManager.hpp"

namespace Instrument {
	//! Identifies one compute place: its number (a CPU's virtual index; all
	//! bits set but one for a GPU; all bits set, the default, for none) and
	//! the log slot its lines go through (no slot by default).  Printed in
	//! unsigned decimal.
	struct compute_place_id_t {
		typedef uint32_t inner_type_t;
		typedef ConcurrentUnorderedListSlotManager::Slot Slot;

		inner_type_t _id;
		Slot _concurrentUnorderedListSlot;

		compute_place_id_t() : _id(~(inner_type_t) 0), _concurrentUnorderedListSlot()
		{
		}

		explicit compute_place_id_t(inner_type_t id) : _id(id), _concurrentUnorderedListSlot()
		{
		}

		compute_place_id_t(inner_type_t id, Slot slot) : _id(id), _concurrentUnorderedListSlot(slot)
		{
		}

		operator inner_type_t() const
		{
			return _id;
		}

		Slot getConcurrentUnorderedListSlot() const
		{
			return _concurrentUnorderedListSlot;
		}

		bool operator==(compute_place_id_t const &other) const
		{
			return _id == other._id;
		}

		bool operator!=(compute_place_id_t const &other) const
		{
			return _id != other._id;
		}

		bool operator<(compute_place_id_t const &other) const
		{
			return _id < other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_COMPUTE_PLACE_ID_HPP
