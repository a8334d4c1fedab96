#ifndef KORDO_INSTRUMENT_API_LEADER_THREAD_HPP
#define KORDO_INSTRUMENT_API_LEADER_THREAD_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// The leader thread's loop, on the leader thread.  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! The loop starts, after the leader announced itself and reported
	//! threadHasResumed.
	template <typename B = Backend>
	inline void leaderThreadBegin()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! After each one-millisecond sleep.
	template <typename B = Backend>
	inline void leaderThreadSpin()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The loop ended because the leader was told to stop.
	template <typename B = Backend>
	inline void leaderThreadEnd()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachLeaderThreadHook(Visitor &visit)
	{
		visit("leaderThreadBegin", &leaderThreadBegin<B>);
		visit("leaderThreadSpin", &leaderThreadSpin<B>);
		visit("leaderThreadEnd", &leaderThreadEnd<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_LEADER_THREAD_HPP
