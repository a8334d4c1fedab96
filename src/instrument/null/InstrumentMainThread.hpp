#ifndef KORDO_INSTRUMENT_NULL_MAIN_THREAD_HPP
#define KORDO_INSTRUMENT_NULL_MAIN_THREAD_HPP

// First and last instrumentation calls of the process, on the main thread.

namespace Instrument {
	inline void mainThreadBegin()
	{
	}

	inline void mainThreadEnd()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_MAIN_THREAD_HPP
