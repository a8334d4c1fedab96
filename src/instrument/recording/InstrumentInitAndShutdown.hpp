/*
 * Records the start-up and shutdown steps as events without arguments. The hooks set up and
 * release nothing themselves, so shutdown leaves the recorded events in place for a test to read.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_INIT_AND_SHUTDOWN_HPP
#define KORDO_INSTRUMENT_RECORDING_INIT_AND_SHUTDOWN_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void initialize()
	{
		Recording::record(__func__);
	}

	inline void addCPUs()
	{
		Recording::record(__func__);
	}

	inline void preinitFinished()
	{
		Recording::record(__func__);
	}

	inline void shutdown()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_INIT_AND_SHUTDOWN_HPP
