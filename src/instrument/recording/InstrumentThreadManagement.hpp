/*
 * Records the life of worker and external threads, and hands out their identifiers from
 * Recording::newId. A worker gets its identifier in enterThreadCreation and an external thread in
 * one of two hooks; the later hooks take it by value and only record it. Worker and external
 * overloads share function names, and so recorded names, and differ in their arguments.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_THREAD_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_RECORDING_THREAD_MANAGEMENT_HPP

#include <sstream>

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentExternalThreadId.hpp>
#include <InstrumentThreadId.hpp>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterThreadCreation(thread_id_t &threadId, compute_place_id_t const &computePlaceId)
	{
		// Assigned before recording, so that the event carries the new identifier; the caller
		// receives it through the reference.
		threadId = thread_id_t(Recording::newId());
		Recording::record(__func__, threadId, computePlaceId);
	}

	inline void exitThreadCreation(thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}

	inline void createdThread(thread_id_t threadId, compute_place_id_t const &computePlaceId)
	{
		Recording::record(__func__, threadId, computePlaceId);
	}

	inline void threadWillSuspend(
		thread_id_t threadId,
		compute_place_id_t cpu,
		bool afterSynchronization
	) {
		Recording::record(__func__, threadId, cpu, afterSynchronization);
	}

	inline void threadSuspending(thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}

	inline void threadSynchronizationCompleted(thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}

	inline void threadHasResumed(
		thread_id_t threadId,
		compute_place_id_t cpu,
		bool afterSynchronization
	) {
		Recording::record(__func__, threadId, cpu, afterSynchronization);
	}

	inline void threadBindRemote(thread_id_t threadId, compute_place_id_t cpu)
	{
		Recording::record(__func__, threadId, cpu);
	}

	// The worker form has no argument, so unlike the external overload its event does not say
	// which thread is meant.
	inline void threadWillShutdown()
	{
		Recording::record(__func__);
	}

	inline void precreatedExternalThread(external_thread_id_t &threadId)
	{
		// Replaces whatever the caller's variable held, without the test that
		// createdExternalThread makes.
		threadId = external_thread_id_t(Recording::newId());
		Recording::record(__func__, threadId);
	}

	template <typename... TS>
	inline void createdExternalThread(external_thread_id_t &threadId, TS const &...nameParts)
	{
		// Only an identifier still equal to the default is replaced. A thread numbered 7 by
		// precreatedExternalThread stays 7 here, so both events refer to the same thread.
		if (threadId == external_thread_id_t())
			threadId = external_thread_id_t(Recording::newId());
		// The parts are streamed one after another with no separator: "worker" and 3 give
		// "worker3", and no parts give an empty name.
		std::ostringstream name;
		(name << ... << nameParts);
		Recording::record(__func__, threadId, name.str());
	}

	inline void threadWillSuspend(external_thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}

	inline void threadHasResumed(external_thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}

	inline void threadWillShutdown(external_thread_id_t threadId)
	{
		Recording::record(__func__, threadId);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_THREAD_MANAGEMENT_HPP
