#ifndef KORDO_INSTRUMENT_NULL_FPGA_EVENTS_HPP
#define KORDO_INSTRUMENT_NULL_FPGA_EVENTS_HPP

#include <cstdint>

// FPGA hardware-instrumentation and reverse-offload events, on the FPGA
// services' threads.

namespace Instrument {
	//! The current time on the clock the back-end stamps its events with;
	//! 0 here, since nothing is stamped.
	inline uint64_t getCPUTimeForFPGA()
	{
		return 0;
	}

	//! First call of an accelerator's instrumentation service loop.
	inline void startFPGAInstrumentationNewThread()
	{
	}

	//! One hardware event; utime is already on the CPU clock.
	inline void emitFPGAEvent(
		uint64_t /* value */,
		uint32_t /* eventId */,
		uint32_t /* eventType */,
		uint64_t /* utime */
	) {
	}

	//! Last call of the instrumentation service loop.
	inline void stopFPGAInstrumentation()
	{
	}

	//! First call of the reverse-offload service loop.
	inline void startFPGAInstrumentation()
	{
	}

	//! A reverse-offloaded task starts (eventType 0) or finishes (1).
	inline void emitReverseOffloadingEvent(uint64_t /* value */, uint32_t /* eventType */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_FPGA_EVENTS_HPP
