#include <cstring>

#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadManagement.hpp>

#include "InstrumentVerbose.hpp"
#include "instrument/generic_ids/GenericIds.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		inline void logThreadLine(char const *text)
		{
			logCurrentIf(_verboseThreadManagement, [&](std::ostream &os) {
				os << text;
			});
		}

		//! The leader thread wakes every millisecond: its suspensions are
		//! logged only when its own area is on too.
		inline void logExternalSuspensionLine(char const *text)
		{
			if (!_verboseThreadManagement)
				return;
			InstrumentationContext const context = ThreadInstrumentationContext::getCurrent();
			if (!_verboseLeaderThread && context._externalThreadName != nullptr
				&& std::strcmp(context._externalThreadName, "leader-thread") == 0)
				return;
			logIf(true, context, [&](std::ostream &os) {
				os << text;
			});
		}
	}

	template <>
	void enterThreadCreation<Backend>(thread_id_t &threadId, compute_place_id_t const &)
	{
		threadId = GenericIds::getNewThreadId();
		logCurrentIf(_verboseThreadManagement, [&](std::ostream &os) {
			os << " --> CreateThread " << (thread_id_t::inner_type_t) threadId;
		});
	}

	template <>
	void exitThreadCreation<Backend>(thread_id_t threadId)
	{
		logCurrentIf(_verboseThreadManagement, [&](std::ostream &os) {
			os << " <-- CreateThread " << (thread_id_t::inner_type_t) threadId;
		});
	}

	template <>
	void createdThread<Backend>(thread_id_t threadId, compute_place_id_t const &computePlaceId)
	{
		logIf(_verboseThreadManagement, InstrumentationContext(task_id_t(), computePlaceId, threadId), [&](std::ostream &os) {
			os << " <-> StartThread " << (thread_id_t::inner_type_t) threadId;
		});
	}

	template <>
	void threadWillSuspend<Backend>(thread_id_t, compute_place_id_t, bool)
	{
		logThreadLine(" --> SuspendThread ");
	}

	template <>
	void threadHasResumed<Backend>(thread_id_t, compute_place_id_t, bool)
	{
		logThreadLine(" <-- SuspendThread ");
	}

	template <>
	void threadWillShutdown<Backend>()
	{
		logThreadLine(" <-> ShutdownThread ");
	}

	template <>
	void precreatedExternalThread<Backend>(external_thread_id_t &threadId)
	{
		threadId = GenericIds::getNewExternalThreadId();
	}

	template <>
	void createdExternalThread<Backend>(external_thread_id_t &threadId, ExternalThreadName const &name)
	{
		logCurrentIf(_verboseThreadManagement, [&](std::ostream &os) {
			os << " <-> CreateExternalThread ";
			name.writeTo(os);
			os << " " << (external_thread_id_t::inner_type_t) threadId;
		});
	}

	template <>
	void threadWillSuspend<Backend>(external_thread_id_t)
	{
		logExternalSuspensionLine(" --> SuspendThread ");
	}

	template <>
	void threadHasResumed<Backend>(external_thread_id_t)
	{
		logExternalSuspensionLine(" <-- SuspendThread ");
	}

	template <>
	void threadWillShutdown<Backend>(external_thread_id_t)
	{
		logThreadLine(" <-> ShutdownThread ");
	}
}
