#ifndef KORDO_INSTRUMENT_NULL_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_NULL_THREAD_LOCAL_DATA_HPP

#include <InstrumentInstrumentationContext.hpp>

namespace Instrument {
	//! Instrumentation data of one worker thread, built with it.
	struct ThreadLocalData {
		//! The thread's current context.
		InstrumentationContext _context;
	};
}

#endif // KORDO_INSTRUMENT_NULL_THREAD_LOCAL_DATA_HPP
