#ifndef KORDO_INSTRUMENT_VERBOSE_DATA_ACCESS_ID_HPP
#define KORDO_INSTRUMENT_VERBOSE_DATA_ACCESS_ID_HPP

namespace Instrument {
	//! Identifies one data access or access fragment: the number the
	//! creating hook hands out, from 1 on; -1 (the default) is none, so the
	//! dependency code's "id != data_access_id_t()" tells a numbered access.
	//! Printed in signed decimal.
	struct data_access_id_t {
		typedef long int inner_type_t;

		inner_type_t _id;

		data_access_id_t() : _id(-1)
		{
		}

		explicit data_access_id_t(inner_type_t id) : _id(id)
		{
		}

		operator inner_type_t() const
		{
			return _id;
		}

		bool operator==(data_access_id_t const &other) const
		{
			return _id == other._id;
		}

		bool operator!=(data_access_id_t const &other) const
		{
			return _id != other._id;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_DATA_ACCESS_ID_HPP
