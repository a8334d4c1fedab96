#ifndef KORDO_INSTRUMENT_NULL_TASK_STATUS_HPP
#define KORDO_INSTRUMENT_NULL_TASK_STATUS_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentTaskBlockingReason.hpp"

// Status changes of a task, on the thread that causes them.

namespace Instrument {
	//! During submission, before the task's accesses are registered.
	inline void taskIsPending(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! The task is handed to the scheduler.
	inline void taskIsReady(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! The task's body starts (wasBlocked false) or the task continues
	//! after it blocked (true).
	inline void taskIsExecuting(
		task_id_t /* taskId */,
		bool /* wasBlocked */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The task stops running for the given reason.
	inline void taskIsBlocked(
		task_id_t /* taskId */,
		task_blocking_reason_t /* reason */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The task's body returned.
	inline void taskIsZombie(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! The finished task is disposed of, before its block is released.
	inline void taskIsBeingDeleted(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! Priority scheduling computed the task's priority.
	inline void taskHasNewPriority(
		task_id_t /* taskId */,
		long /* priority */,
		InstrumentationContext const & /* context */
	) {
	}
}

#endif // KORDO_INSTRUMENT_NULL_TASK_STATUS_HPP
