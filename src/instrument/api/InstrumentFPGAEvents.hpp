#ifndef KORDO_INSTRUMENT_API_FPGA_EVENTS_HPP
#define KORDO_INSTRUMENT_API_FPGA_EVENTS_HPP

#include <cstdint>

#include "instrument/api/InstrumentBackendBase.hpp"

// FPGA hardware-instrumentation and reverse-offload events, on the threads of
// the FPGA services.  Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! The current time on the clock the back-end stamps its events with;
	//! read once per accelerator to fix the offset of its FPGA timestamps.
	//! 0 by default, since nothing is stamped.
	template <typename B = Backend>
	inline uint64_t getCPUTimeForFPGA()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
		return 0;
	}

	//! First call of an accelerator's instrumentation service loop, on its
	//! own thread.
	template <typename B = Backend>
	inline void startFPGAInstrumentationNewThread()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! One hardware event; utime is already on the CPU clock.
	template <typename B = Backend>
	inline void emitFPGAEvent(uint64_t value, uint32_t eventId, uint32_t eventType, uint64_t utime)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, value, eventId, eventType, utime);
	}

	//! The events up to the matching exitUnorderedRegion, on the calling
	//! thread, may be stamped earlier than the events before them (device
	//! times converted to the CPU clock): the back-end marks them as a
	//! region that a trace's reader must sort.  Regions do not nest.
	template <typename B = Backend>
	inline void enterUnorderedRegion()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Ends the calling thread's unordered region.
	template <typename B = Backend>
	inline void exitUnorderedRegion()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Last call of the instrumentation service loop.
	template <typename B = Backend>
	inline void stopFPGAInstrumentation()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! First call of the reverse-offload service loop, on its thread.
	template <typename B = Backend>
	inline void startFPGAInstrumentation()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! A task the FPGA asked the host to run starts (eventType 0) or
	//! finishes (1).
	template <typename B = Backend>
	inline void emitReverseOffloadingEvent(uint64_t value, uint32_t eventType)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, value, eventType);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachFPGAEventsHook(Visitor &visit)
	{
		visit("getCPUTimeForFPGA", &getCPUTimeForFPGA<B>);
		visit("startFPGAInstrumentationNewThread", &startFPGAInstrumentationNewThread<B>);
		visit("emitFPGAEvent", &emitFPGAEvent<B>);
		visit("enterUnorderedRegion", &enterUnorderedRegion<B>);
		visit("exitUnorderedRegion", &exitUnorderedRegion<B>);
		visit("stopFPGAInstrumentation", &stopFPGAInstrumentation<B>);
		visit("startFPGAInstrumentation", &startFPGAInstrumentation<B>);
		visit("emitReverseOffloadingEvent", &emitReverseOffloadingEvent<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_FPGA_EVENTS_HPP
