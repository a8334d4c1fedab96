#ifndef KORDO_INSTRUMENT_NULL_THREAD_ID_HPP
#define KORDO_INSTRUMENT_NULL_THREAD_ID_HPP

namespace Instrument {
	//! Identifies one worker thread.  Carries nothing in this back-end.
	struct thread_id_t {
		bool operator==(thread_id_t const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_THREAD_ID_HPP
