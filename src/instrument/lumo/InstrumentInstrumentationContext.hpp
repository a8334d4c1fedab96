#ifndef KORDO_INSTRUMENT_LUMO_INSTRUMENTATION_CONTEXT_HPP
#define KORDO_INSTRUMENT_LUMO_INSTRUMENTATION_CONTEXT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadId.hpp>

namespace Instrument {
	//! Who and where for one hook call.  The trace knows the thread from its
	//! stream and the task from the hook's own arguments, so the context
	//! keeps nothing.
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

#endif // KORDO_INSTRUMENT_LUMO_INSTRUMENTATION_CONTEXT_HPP
