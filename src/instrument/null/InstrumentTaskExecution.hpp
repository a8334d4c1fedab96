#ifndef KORDO_INSTRUMENT_NULL_TASK_EXECUTION_HPP
#define KORDO_INSTRUMENT_NULL_TASK_EXECUTION_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

// The task body and the task's end.

namespace Instrument {
	//! A worker is about to run the task's body.
	inline void startTask(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! The body of a task that has one returned.
	inline void endTask(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}

	//! Disposal found the finished task disposable.
	inline void destroyTask(task_id_t /* taskId */, InstrumentationContext const & /* context */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_TASK_EXECUTION_HPP
