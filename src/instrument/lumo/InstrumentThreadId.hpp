#ifndef KORDO_INSTRUMENT_LUMO_THREAD_ID_HPP
#define KORDO_INSTRUMENT_LUMO_THREAD_ID_HPP

namespace Instrument {
	//! Identifies one worker thread.  This back-end never assigns one (the
	//! trace names threads by their kernel id), so every id keeps the
	//! default, all bits set.
	struct thread_id_t {
		typedef unsigned int inner_type_t;

		inner_type_t _id;

		thread_id_t() :
			_id(~0U)
		{
		}

		explicit thread_id_t(inner_type_t id) :
			_id(id)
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

#endif // KORDO_INSTRUMENT_LUMO_THREAD_ID_HPP
