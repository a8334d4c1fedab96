#ifndef KORDO_INSTRUMENT_VERBOSE_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_VERBOSE_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Who and where for one hook call: the task (none outside a task), the
	//! compute place (none when the caller has none) and the worker thread
	//! (none on other threads), or, for a thread that is not a worker, its
	//! name.  The log line's prefix and its slot come from it.
	struct InstrumentationContext {
		task_id_t _taskId;
		compute_place_id_t _computePlaceId;
		thread_id_t _threadId;
		//! The external thread's name, not owned (it lives in the thread's
		//! ExternalThreadLocalData); null for worker threads.
		char const *_externalThreadName;

		InstrumentationContext() :
			_taskId(), _computePlaceId(), _threadId(), _externalThreadName(nullptr)
		{
		}

		InstrumentationContext(task_id_t const &taskId, compute_place_id_t const &computePlaceId, thread_id_t const &threadId) :
			_taskId(taskId), _computePlaceId(computePlaceId), _threadId(threadId), _externalThreadName(nullptr)
		{
		}

		//! The context of the external thread of that name (which must
		//! outlive the context).
		explicit InstrumentationContext(char const *externalThreadName) :
			_taskId(), _computePlaceId(), _threadId(), _externalThreadName(externalThreadName)
		{
		}

		bool empty() const
		{
			return _taskId == task_id_t() && _computePlaceId == compute_place_id_t() && _threadId == thread_id_t()
				&& _externalThreadName == nullptr;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_INSTRUMENTATION_CONTEXT_HPP
