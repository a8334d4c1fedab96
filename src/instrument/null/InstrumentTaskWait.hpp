#ifndef KORDO_INSTRUMENT_NULL_TASK_WAIT_HPP
#define KORDO_INSTRUMENT_NULL_TASK_WAIT_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

// Taskwaits, and waiting for or running an if0 child.

namespace Instrument {
	//! Start of a taskwait of taskId; invocationSource names the source
	//! position; if0TaskId is the if0 child involved, or the default id.
	inline void enterTaskWait(
		task_id_t /* taskId */,
		char const * /* invocationSource */,
		task_id_t /* if0TaskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! End of the operation enterTaskWait began.
	inline void exitTaskWait(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}
}

#endif // KORDO_INSTRUMENT_NULL_TASK_WAIT_HPP
