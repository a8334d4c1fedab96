#ifndef KORDO_INSTRUMENT_LUMO_THREAD_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_LUMO_THREAD_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Scoped current context of the calling thread.  The contexts of this
	//! back-end are empty, so there is nothing to install or restore.
	class ThreadInstrumentationContext {
	public:
		ThreadInstrumentationContext(task_id_t const &, compute_place_id_t const &, thread_id_t const &)
		{
		}

		explicit ThreadInstrumentationContext(task_id_t const &)
		{
		}

		explicit ThreadInstrumentationContext(compute_place_id_t const &)
		{
		}

		explicit ThreadInstrumentationContext(thread_id_t const &)
		{
		}

		// User-provided so that a scope holding only this object does not
		// draw an unused-variable warning.
		~ThreadInstrumentationContext()
		{
		}

		ThreadInstrumentationContext(ThreadInstrumentationContext const &) = delete;
		ThreadInstrumentationContext &operator=(ThreadInstrumentationContext const &) = delete;

		InstrumentationContext get() const
		{
			return InstrumentationContext();
		}

		static InstrumentationContext getCurrent()
		{
			return InstrumentationContext();
		}

		static void updateComputePlace(compute_place_id_t const &)
		{
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_THREAD_INSTRUMENTATION_CONTEXT_HPP
