/*
 * Keeps one context per thread and lets scoped objects replace it, whole or one field at a time.
 * Each constructor copies the entire context before changing it, and the destructor writes that
 * copy back, so an object must be destroyed on the thread that built it.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_THREAD_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_RECORDING_THREAD_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Scoped current context of the calling thread; the previous one is
	//! restored on destruction, so these objects must nest.
	class ThreadInstrumentationContext {
		InstrumentationContext _oldContext;

		static InstrumentationContext &current()
		{
			// Function-local and thread_local: each thread gets its own context, built when that
			// thread first asks for it.
			static thread_local InstrumentationContext context;
			return context;
		}

	public:
		ThreadInstrumentationContext(task_id_t const &taskId, compute_place_id_t const &computePlaceId, thread_id_t const &threadId) :
			_oldContext(current())
		{
			current() = InstrumentationContext(taskId, computePlaceId, threadId);
		}

		explicit ThreadInstrumentationContext(task_id_t const &taskId) :
			_oldContext(current())
		{
			// Only the task changes; compute place and thread carry over from the enclosing scope.
			current()._taskId = taskId;
		}

		explicit ThreadInstrumentationContext(compute_place_id_t const &computePlaceId) :
			_oldContext(current())
		{
			current()._computePlaceId = computePlaceId;
		}

		explicit ThreadInstrumentationContext(thread_id_t const &threadId) :
			_oldContext(current())
		{
			current()._threadId = threadId;
		}

		~ThreadInstrumentationContext()
		{
			current() = _oldContext;
		}

		// A copy would restore the old context a second time, possibly after a later scope had
		// begun.
		ThreadInstrumentationContext(ThreadInstrumentationContext const &) = delete;
		ThreadInstrumentationContext &operator=(ThreadInstrumentationContext const &) = delete;

		// Gives the thread's present context, not the one this object set: with an inner scope
		// open, it is the inner one.
		InstrumentationContext get() const
		{
			return current();
		}

		static InstrumentationContext getCurrent()
		{
			return current();
		}

		// Lasts only until the innermost open scope ends, because that scope restores every field:
		// opened on place 1 and updated to 2, it goes back to 1.
		static void updateComputePlace(compute_place_id_t const &computePlaceId)
		{
			current()._computePlaceId = computePlaceId;
		}
	};
}

#endif // KORDO_INSTRUMENT_RECORDING_THREAD_INSTRUMENTATION_CONTEXT_HPP
