#ifndef KORDO_INSTRUMENT_API_THREAD_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_API_THREAD_MANAGEMENT_HPP

#include <tuple>

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentExternalThreadId.hpp>
#include <InstrumentThreadId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentExternalThreadName.hpp"

// Creation, suspension and resumption of worker and external threads.  The
// hooks with an output identifier leave it untouched by default.  Hooks and
// back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Worker constructor, on the creating thread, before the kernel thread
	//! starts; assigns the new worker's identifier to threadId.
	template <typename B = Backend>
	inline void enterThreadCreation(thread_id_t &threadId, compute_place_id_t const &computePlaceId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, computePlaceId);
	}

	//! End of the worker constructor, on the creating thread.
	template <typename B = Backend>
	inline void exitThreadCreation(thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! A new worker starts initialising on its CPU; threadHasResumed (false)
	//! follows, both before the start-up synchronisation.
	template <typename B = Backend>
	inline void createdThread(thread_id_t threadId, compute_place_id_t const &computePlaceId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, computePlaceId);
	}

	//! The worker is about to park: for its start-up synchronisation
	//! (afterSynchronization false) or to give up its CPU (true).
	template <typename B = Backend>
	inline void threadWillSuspend(thread_id_t threadId, compute_place_id_t cpu, bool afterSynchronization)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, cpu, afterSynchronization);
	}

	//! In switchTo, after the replacement thread was resumed and before this
	//! one suspends.
	template <typename B = Backend>
	inline void threadSuspending(thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! A new worker was released from its start-up synchronisation.
	template <typename B = Backend>
	inline void threadSynchronizationCompleted(thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! The worker continues: right after creation (false), or after its
	//! start-up synchronisation or a switch (true).
	template <typename B = Backend>
	inline void threadHasResumed(thread_id_t threadId, compute_place_id_t cpu, bool afterSynchronization)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, cpu, afterSynchronization);
	}

	//! The worker is resumed on a CPU other than its last one, before it is
	//! bound there; on the thread that resumes it.
	template <typename B = Backend>
	inline void threadBindRemote(thread_id_t threadId, compute_place_id_t cpu)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, cpu);
	}

	//! A worker is about to leave, after workerThreadEnd.
	template <typename B = Backend>
	inline void threadWillShutdown()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! An external thread object is made current before it is announced;
	//! assigns its identifier.
	template <typename B = Backend>
	inline void precreatedExternalThread(external_thread_id_t &threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! An external thread is announced with its name; may assign its
	//! identifier.  This is the form a back-end writes; the runtime calls
	//! the one below, with the name in parts.
	template <typename B = Backend>
	inline void createdExternalThread(external_thread_id_t &threadId, ExternalThreadName const &name)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId, name);
	}

	//! An external thread is announced with its name, given as parts that
	//! are joined with no separator.
	template <typename B = Backend, typename... TS>
	inline void createdExternalThread(external_thread_id_t &threadId, TS const &... nameParts)
	{
		std::tuple<TS const &...> const parts(nameParts...);
		createdExternalThread<B>(threadId, ExternalThreadName(parts));
	}

	//! The external thread is about to sleep or wait.
	template <typename B = Backend>
	inline void threadWillSuspend(external_thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! The external thread continues.
	template <typename B = Backend>
	inline void threadHasResumed(external_thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! The external thread is about to leave.
	template <typename B = Backend>
	inline void threadWillShutdown(external_thread_id_t threadId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, threadId);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachThreadManagementHook(Visitor &visit)
	{
		using OfWorker = void (*)(thread_id_t, compute_place_id_t, bool);
		using OfExternal = void (*)(external_thread_id_t);
		visit("enterThreadCreation", &enterThreadCreation<B>);
		visit("exitThreadCreation", &exitThreadCreation<B>);
		visit("createdThread", &createdThread<B>);
		visit("threadWillSuspend", static_cast<OfWorker>(&threadWillSuspend<B>));
		visit("threadSuspending", &threadSuspending<B>);
		visit("threadSynchronizationCompleted", &threadSynchronizationCompleted<B>);
		visit("threadHasResumed", static_cast<OfWorker>(&threadHasResumed<B>));
		visit("threadBindRemote", &threadBindRemote<B>);
		visit("threadWillShutdown", static_cast<void (*)()>(&threadWillShutdown<B>));
		visit("precreatedExternalThread", &precreatedExternalThread<B>);
		visit("createdExternalThread",
			static_cast<void (*)(external_thread_id_t &, ExternalThreadName const &)>(&createdExternalThread<B>));
		visit("threadWillSuspend", static_cast<OfExternal>(&threadWillSuspend<B>));
		visit("threadHasResumed", static_cast<OfExternal>(&threadHasResumed<B>));
		visit("threadWillShutdown", static_cast<OfExternal>(&threadWillShutdown<B>));
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_THREAD_MANAGEMENT_HPP
