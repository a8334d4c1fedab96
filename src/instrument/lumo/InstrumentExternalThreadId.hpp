#ifndef KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_ID_HPP
#define KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_ID_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one thread that is not a worker; never assigned here, so
	//! it stays 0.
	struct external_thread_id_t {
		uint32_t tid;

		external_thread_id_t() :
			tid(0)
		{
		}

		bool operator==(external_thread_id_t const &other) const
		{
			return tid == other.tid;
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_ID_HPP
