#ifndef KORDO_INSTRUMENT_API_INIT_AND_SHUTDOWN_HPP
#define KORDO_INSTRUMENT_API_INIT_AND_SHUTDOWN_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// Start and stop of the back-end with the runtime, on the main thread.
// Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! In kordo_preinit once the scheduler, throttle and external-thread
	//! group exist, before any worker or service thread reports.
	template <typename B = Backend>
	inline void initialize()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every CPU of the process is known (end of the CPU manager's
	//! pre-initialisation).
	template <typename B = Backend>
	inline void addCPUs()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Last step of kordo_preinit: the leader and all workers exist and
	//! every task type registered so far is known.
	template <typename B = Backend>
	inline void preinitFinished()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! In kordo_shutdown once every worker was joined: after the last hook
	//! of every worker.
	template <typename B = Backend>
	inline void shutdown()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachInitAndShutdownHook(Visitor &visit)
	{
		visit("initialize", &initialize<B>);
		visit("addCPUs", &addCPUs<B>);
		visit("preinitFinished", &preinitFinished<B>);
		visit("shutdown", &shutdown<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_INIT_AND_SHUTDOWN_HPP
