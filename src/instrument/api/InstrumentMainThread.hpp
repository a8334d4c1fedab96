#ifndef KORDO_INSTRUMENT_API_MAIN_THREAD_HPP
#define KORDO_INSTRUMENT_API_MAIN_THREAD_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// First and last instrumentation calls of the process, on the main thread.
// Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Before any other hook: in kordo_preinit, once the configuration is
	//! set up and before the turbo settings are applied.
	template <typename B = Backend>
	inline void mainThreadBegin()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! After every other hook: the last step of kordo_shutdown.
	template <typename B = Backend>
	inline void mainThreadEnd()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachMainThreadHook(Visitor &visit)
	{
		visit("mainThreadBegin", &mainThreadBegin<B>);
		visit("mainThreadEnd", &mainThreadEnd<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_MAIN_THREAD_HPP
