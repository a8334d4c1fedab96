#ifndef KORDO_LEADER_THREAD_HPP
#define KORDO_LEADER_THREAD_HPP

#include <atomic>

#include "lowlevel/threads/HelperThread.hpp"

class CPU;

//! The runtime's periodic service thread: never runs tasks; wakes about
//! once per millisecond so that the instrumentation can do periodic work.
//!
//! _mustExit is the only shared state: the main thread sets it once with a
//! compare-and-swap, the leader reads it (relaxed) at every tick and ends
//! within one tick; the join in shutdown orders everything the leader did
//! before its object is freed.
class LeaderThread : public HelperThread {
	//! The one instance; null before initialize and after shutdown.
	static LeaderThread *_singleton;

	//! Set once by shutdown.
	std::atomic<bool> _mustExit;

	//! The CPU object the CPU manager reserved for the leader (no worker's).
	CPU *_leaderThreadCPU;

public:
	LeaderThread(CPU *leaderThreadCPU);

	//! Creates the leader (leaderThreadCPU not null) and starts its thread
	//! with the platform's default attributes, unbound.  The main thread,
	//! once, in kordo_preinit.
	static void initialize(CPU *leaderThreadCPU);

	//! Tells the leader to end, joins it and destroys it.  The main thread,
	//! once, after initialize.
	static void shutdown();

	//! Whether the leader exists and has been told to end: false before
	//! initialize and once shutdown has joined it.  The leader itself and
	//! the thread that starts and stops it.
	//! Inline: only the instrumentation that asks pays for it.
	static inline bool isExiting()
	{
		// Relaxed: as in body, the request only has to be seen.
		return _singleton != nullptr && _singleton->_mustExit.load(std::memory_order_relaxed);
	}

	//! Whether the calling thread is the leader thread.  Any thread.
	static bool isLeaderThread();

	//! The leader's CPU object; only while the leader exists.
	static CPU *getComputePlace();

	void body() override;
};

#endif // KORDO_LEADER_THREAD_HPP
