#ifndef KORDO_INSTRUMENT_NULL_WORKER_THREAD_HPP
#define KORDO_INSTRUMENT_NULL_WORKER_THREAD_HPP

// Worker-thread activity and state, on the worker itself (enterResume and
// exitResume on the thread that wakes it).

namespace Instrument {
	//! The worker's main loop starts.
	inline void workerThreadBegin()
	{
	}

	//! The worker's CPU is a sponge CPU: it absorbs nothing until shutdown.
	inline void enterSpongeMode()
	{
	}

	//! The sponge worker was released at shutdown.
	inline void exitSpongeMode()
	{
	}

	//! The worker holds a task it is about to run.
	inline void workerThreadObtainedTask()
	{
	}

	//! Bracket running one task and its finalisation.
	inline void enterHandleTask()
	{
	}

	inline void exitHandleTask()
	{
	}

	//! End of every iteration of the main loop.
	inline void workerThreadSpins()
	{
	}

	//! The loop ended because the CPU reached its shutdown state.
	inline void workerThreadEnd()
	{
	}

	//! The busy idle policy was applied to a worker that found no work.
	inline void workerThreadBusyWaits()
	{
	}

	//! The worker is doing useful work.
	inline void workerProgressing()
	{
	}

	//! The worker found nothing to do.
	inline void workerResting()
	{
	}

	//! The worker entered sponge mode.
	inline void workerAbsorbing()
	{
	}

	//! Bracket handing the CPU to another thread until resumed.
	inline void enterSwitchTo()
	{
	}

	inline void exitSwitchTo()
	{
	}

	//! Bracket a worker's suspension until it holds a CPU again.
	inline void enterSuspend()
	{
	}

	inline void exitSuspend()
	{
	}

	//! Bracket waking another worker on a CPU.
	inline void enterResume()
	{
	}

	inline void exitResume()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_WORKER_THREAD_HPP
