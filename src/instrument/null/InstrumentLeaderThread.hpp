#ifndef KORDO_INSTRUMENT_NULL_LEADER_THREAD_HPP
#define KORDO_INSTRUMENT_NULL_LEADER_THREAD_HPP

// The leader thread's loop, on the leader thread.

namespace Instrument {
	//! The loop starts.
	inline void leaderThreadBegin()
	{
	}

	//! After each one-millisecond sleep.
	inline void leaderThreadSpin()
	{
	}

	//! The loop ended because the leader was told to stop.
	inline void leaderThreadEnd()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_LEADER_THREAD_HPP
