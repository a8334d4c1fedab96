/*
 * Holds the instrumentation data of one thread, which in this back-end is a single context.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_RECORDING_THREAD_LOCAL_DATA_HPP

#include <InstrumentInstrumentationContext.hpp>

namespace Instrument {
	struct ThreadLocalData {
		InstrumentationContext _context;
	};
}

#endif // KORDO_INSTRUMENT_RECORDING_THREAD_LOCAL_DATA_HPP
