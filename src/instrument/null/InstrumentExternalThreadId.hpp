#ifndef KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_ID_HPP
#define KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_ID_HPP

namespace Instrument {
	//! Identifies one thread that is not a worker (main, leader, service
	//! threads).  Carries nothing in this back-end.
	struct external_thread_id_t {
		bool operator==(external_thread_id_t const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_ID_HPP
