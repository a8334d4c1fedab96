#ifndef KORDO_INSTRUMENT_VERBOSE_THREAD_ID_HPP
#define KORDO_INSTRUMENT_VERBOSE_THREAD_ID_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one worker thread: the number enterThreadCreation hands
	//! out (GenericIds), from 0 on; all bits set (the default) is none.
	//! Printed in unsigned decimal.
	struct thread_id_t {
		typedef uint32_t inner_type_t;

		inner_type_t _id;

		thread_id_t() : _id(~(inner_type_t) 0)
		{
		}

		explicit thread_id_t(inner_type_t id) : _id(id)
		{
		}

		operator inner_type_t() const
		{
			return _id;
		}

		bool operator==(thread_id_t const &other) const
		{
			return _id == other._id;
		}

		bool operator!=(thread_id_t const &other) const
		{
			return _id != other._id;
		}

		bool operator<(thread_id_t const &other) const
		{
			return _id < other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_THREAD_ID_HPP
