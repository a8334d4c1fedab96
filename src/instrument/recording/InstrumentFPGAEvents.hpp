/*
 * Records the FPGA tracing hooks and supplies the CPU time that they need. Event values,
 * identifiers, types and times are printed in decimal exactly as given, without conversion.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_FPGA_EVENTS_HPP
#define KORDO_INSTRUMENT_RECORDING_FPGA_EVENTS_HPP

#include <cstdint>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline uint64_t getCPUTimeForFPGA()
	{
		Recording::record(__func__);
		// Read after the event was appended, so the cost of recording precedes the returned time.
		// The time itself is not in the event, which keeps the recorded text the same between
		// runs.
		return Recording::clockNanoseconds();
	}

	inline void startFPGAInstrumentationNewThread()
	{
		Recording::record(__func__);
	}

	inline void emitFPGAEvent(
		uint64_t value,
		uint32_t eventId,
		uint32_t eventType,
		uint64_t utime
	) {
		Recording::record(__func__, value, eventId, eventType, utime);
	}

	inline void stopFPGAInstrumentation()
	{
		Recording::record(__func__);
	}

	inline void startFPGAInstrumentation()
	{
		Recording::record(__func__);
	}

	inline void emitReverseOffloadingEvent(uint64_t value, uint32_t eventType)
	{
		Recording::record(__func__, value, eventType);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_FPGA_EVENTS_HPP
