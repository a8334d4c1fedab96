#ifndef KORDO_INSTRUMENT_NULL_DATA_ACCESS_ID_HPP
#define KORDO_INSTRUMENT_NULL_DATA_ACCESS_ID_HPP

namespace Instrument {
	//! Identifies one data access or access fragment.  Carries nothing in
	//! this back-end.
	struct data_access_id_t {
		bool operator==(data_access_id_t const &) const
		{
			return true;
		}

		//! Always false: callers test "id != data_access_id_t()" to learn
		//! whether an access was given an identifier, and in this back-end
		//! none ever is, so the dependent hooks are skipped.
		bool operator!=(data_access_id_t const &) const
		{
			return false;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_DATA_ACCESS_ID_HPP
