#ifndef KORDO_INSTRUMENT_RECORDING_MAIN_THREAD_HPP
#define KORDO_INSTRUMENT_RECORDING_MAIN_THREAD_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void mainThreadBegin()
	{
		Recording::record(__func__);
	}

	inline void mainThreadEnd()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_MAIN_THREAD_HPP
