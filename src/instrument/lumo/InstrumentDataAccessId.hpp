#ifndef KORDO_INSTRUMENT_LUMO_DATA_ACCESS_ID_HPP
#define KORDO_INSTRUMENT_LUMO_DATA_ACCESS_ID_HPP

namespace Instrument {
	//! Identifies one data access.  The trace records no access events, so
	//! it carries nothing.
	struct data_access_id_t {
		bool operator==(data_access_id_t const &) const
		{
			return true;
		}

		//! Always false: callers test "id != data_access_id_t()" to learn
		//! whether an access has an identifier, and none ever has one here,
		//! so the hooks that would depend on it are skipped.
		bool operator!=(data_access_id_t const &) const
		{
			return false;
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_DATA_ACCESS_ID_HPP
