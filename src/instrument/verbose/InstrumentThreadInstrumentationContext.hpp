#ifndef KORDO_INSTRUMENT_VERBOSE_THREAD_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_VERBOSE_THREAD_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Scoped current context of the calling thread: each constructor saves
	//! the context of the thread's ThreadLocalData and replaces it (the
	//! one-identifier forms keep the saved task, compute place or thread they
	//! are not given), the destructor puts the saved one back, so these
	//! objects must nest.
	//!
	//! A worker's record is its own; any other thread has a private sentinel
	//! record, which these objects change but getCurrent does not read: the
	//! visible context of a thread that is not a worker is always that of its
	//! external-thread record.  Only the calling thread's data is touched.
	class ThreadInstrumentationContext {
		InstrumentationContext _oldContext;

	public:
		ThreadInstrumentationContext(task_id_t const &taskId, compute_place_id_t const &computePlaceId, thread_id_t const &threadId);
		explicit ThreadInstrumentationContext(task_id_t const &taskId);
		explicit ThreadInstrumentationContext(compute_place_id_t const &computePlaceId);
		explicit ThreadInstrumentationContext(thread_id_t const &threadId);
		//! The context of the external thread of that name (which must
		//! outlive this object).
		explicit ThreadInstrumentationContext(char const *externalThreadName);
		~ThreadInstrumentationContext();

		ThreadInstrumentationContext(ThreadInstrumentationContext const &) = delete;
		ThreadInstrumentationContext &operator=(ThreadInstrumentationContext const &) = delete;

		//! The calling thread's current context.
		InstrumentationContext get() const;

		//! The calling thread's current context: its worker record's, or on
		//! any other thread its external-thread record's (a thread the
		//! runtime does not know is registered as the external thread
		//! "external" first).
		static InstrumentationContext getCurrent();

		//! Replace the compute place of the calling thread's record, keeping
		//! task, thread and name.
		static void updateComputePlace(compute_place_id_t const &computePlaceId);
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_THREAD_INSTRUMENTATION_CONTEXT_HPP
