#ifndef KORDO_INSTRUMENT_NULL_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_NULL_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Who and where for one hook call (task, compute place, thread).  This
	//! back-end keeps none of it, so every context is empty.
	struct InstrumentationContext {
		InstrumentationContext()
		{
		}

		InstrumentationContext(task_id_t const &, compute_place_id_t const &, thread_id_t const &)
		{
		}

		bool empty() const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_INSTRUMENTATION_CONTEXT_HPP
