/*
 * Records the brackets around allocating and freeing memory, by name only. Recording must not
 * allocate through the runtime allocator, since that could enter these hooks again from within
 * record.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_MEMORY_HPP
#define KORDO_INSTRUMENT_RECORDING_MEMORY_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void memoryAllocEnter()
	{
		Recording::record(__func__);
	}

	inline void memoryAllocExit()
	{
		Recording::record(__func__);
	}

	inline void memoryFreeEnter()
	{
		Recording::record(__func__);
	}

	inline void memoryFreeExit()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_MEMORY_HPP
