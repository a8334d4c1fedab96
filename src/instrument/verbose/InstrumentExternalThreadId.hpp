#ifndef KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_ID_HPP
#define KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_ID_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one thread that is not a worker: the number
	//! precreatedExternalThread hands out (GenericIds), from 0 on; all bits
	//! set (the default) is none.  Printed in unsigned decimal.
	struct external_thread_id_t {
		typedef uint32_t inner_type_t;

		inner_type_t _id;

		external_thread_id_t() : _id(~(inner_type_t) 0)
		{
		}

		explicit external_thread_id_t(inner_type_t id) : _id(id)
		{
		}

		operator inner_type_t() const
		{
			return _id;
		}

		bool operator==(external_thread_id_t const &other) const
		{
			return _id == other._id;
		}

		bool operator!=(external_thread_id_t const &other) const
		{
			return _id != other._id;
		}

		bool operator<(external_thread_id_t const &other) const
		{
			return _id < other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_ID_HPP
