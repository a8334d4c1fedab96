#ifndef KORDO_INSTRUMENT_NULL_THREAD_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_NULL_THREAD_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Scoped current context of the calling thread: installed by the
	//! constructor, the previous one restored by the destructor.  The
	//! one-identifier constructors replace only what they are given.  Touches
	//! only the calling thread's data.  Nothing to install in this back-end.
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

		//! The context this object installed.
		InstrumentationContext get() const
		{
			return InstrumentationContext();
		}

		//! The calling thread's current context; empty on a thread that
		//! never installed one.
		static InstrumentationContext getCurrent()
		{
			return InstrumentationContext();
		}

		//! Replace the compute place of the calling thread's current context
		//! (after the thread may have moved to another CPU).
		static void updateComputePlace(compute_place_id_t const &)
		{
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_THREAD_INSTRUMENTATION_CONTEXT_HPP
