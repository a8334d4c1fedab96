/*
 * Records the leader thread's start, spins and end by name alone. Each spin appends another event,
 * so the list keeps growing until it is cleared.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_LEADER_THREAD_HPP
#define KORDO_INSTRUMENT_RECORDING_LEADER_THREAD_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void leaderThreadBegin()
	{
		Recording::record(__func__);
	}

	inline void leaderThreadSpin()
	{
		Recording::record(__func__);
	}

	inline void leaderThreadEnd()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_LEADER_THREAD_HPP
