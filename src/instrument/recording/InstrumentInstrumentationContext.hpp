#ifndef KORDO_INSTRUMENT_RECORDING_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_RECORDING_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Who and where for one hook call; recorded with the event so tests
	//! can check which task a hook was reported for.
	struct InstrumentationContext {
		task_id_t _taskId;
		compute_place_id_t _computePlaceId;
		thread_id_t _threadId;

		InstrumentationContext()
		{
		}

		InstrumentationContext(task_id_t const &taskId, compute_place_id_t const &computePlaceId, thread_id_t const &threadId) :
			_taskId(taskId),
			_computePlaceId(computePlaceId),
			_threadId(threadId)
		{
		}

		bool empty() const
		{
			return _taskId == task_id_t() && _computePlaceId == compute_place_id_t() && _threadId == thread_id_t();
		}
	};
}

#endif // KORDO_INSTRUMENT_RECORDING_INSTRUMENTATION_CONTEXT_HPP
