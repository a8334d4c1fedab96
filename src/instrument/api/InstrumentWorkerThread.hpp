#ifndef KORDO_INSTRUMENT_API_WORKER_THREAD_HPP
#define KORDO_INSTRUMENT_API_WORKER_THREAD_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// Worker-thread activity and state, on the worker itself (enterResume and
// exitResume on the thread that wakes it).  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! The worker's main loop starts, after it installed its context.
	template <typename B = Backend>
	inline void workerThreadBegin()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The worker's CPU is a sponge CPU: workerAbsorbing follows, and the
	//! worker does nothing else until shutdown.
	template <typename B = Backend>
	inline void enterSpongeMode()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The sponge worker was released at shutdown, right after
	//! workerProgressing.
	template <typename B = Backend>
	inline void exitSpongeMode()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The worker holds a task not bound to another thread and is about to
	//! run it.
	template <typename B = Backend>
	inline void workerThreadObtainedTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket running one task and its finalisation.
	template <typename B = Backend>
	inline void enterHandleTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitHandleTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! End of every iteration of the main loop.
	template <typename B = Backend>
	inline void workerThreadSpins()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The loop ended because the CPU reached its shutdown state; before
	//! threadWillShutdown.
	template <typename B = Backend>
	inline void workerThreadEnd()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The busy idle policy was applied to a worker that found no work.
	template <typename B = Backend>
	inline void workerThreadBusyWaits()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The worker is doing useful work (obtained or served a task, owns the
	//! scheduler lock, drains add queues, left sponge mode, is about to
	//! block in a throttle taskwait).
	template <typename B = Backend>
	inline void workerProgressing()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The worker found nothing to do.
	template <typename B = Backend>
	inline void workerResting()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The worker entered sponge mode.
	template <typename B = Backend>
	inline void workerAbsorbing()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket handing the CPU to another thread until resumed.
	template <typename B = Backend>
	inline void enterSwitchTo()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitSwitchTo()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket a worker's suspension until it holds a CPU again.
	template <typename B = Backend>
	inline void enterSuspend()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitSuspend()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket waking another worker on a CPU.
	template <typename B = Backend>
	inline void enterResume()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitResume()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachWorkerThreadHook(Visitor &visit)
	{
		visit("workerThreadBegin", &workerThreadBegin<B>);
		visit("enterSpongeMode", &enterSpongeMode<B>);
		visit("exitSpongeMode", &exitSpongeMode<B>);
		visit("workerThreadObtainedTask", &workerThreadObtainedTask<B>);
		visit("enterHandleTask", &enterHandleTask<B>);
		visit("exitHandleTask", &exitHandleTask<B>);
		visit("workerThreadSpins", &workerThreadSpins<B>);
		visit("workerThreadEnd", &workerThreadEnd<B>);
		visit("workerThreadBusyWaits", &workerThreadBusyWaits<B>);
		visit("workerProgressing", &workerProgressing<B>);
		visit("workerResting", &workerResting<B>);
		visit("workerAbsorbing", &workerAbsorbing<B>);
		visit("enterSwitchTo", &enterSwitchTo<B>);
		visit("exitSwitchTo", &exitSwitchTo<B>);
		visit("enterSuspend", &enterSuspend<B>);
		visit("exitSuspend", &exitSuspend<B>);
		visit("enterResume", &enterResume<B>);
		visit("exitResume", &exitResume<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_WORKER_THREAD_HPP
