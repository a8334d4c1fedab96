#ifndef KORDO_INSTRUMENT_NULL_BLOCKING_API_HPP
#define KORDO_INSTRUMENT_NULL_BLOCKING_API_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

// Explicit blocking, unblocking and timed waits.

namespace Instrument {
	//! The current task is about to block on request.
	inline void enterBlockCurrentTask(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The blocked task resumed.
	inline void exitBlockCurrentTask(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! taskId is about to be made ready again.
	inline void enterUnblockTask(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! taskId was made ready again.
	inline void exitUnblockTask(
		task_id_t /* taskId */,
		bool /* taskRuntimeTransition */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The task is about to sleep for a requested time.
	inline void enterWaitFor(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! The task resumed after its timed wait.
	inline void exitWaitFor(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_BLOCKING_API_HPP
