#ifndef KORDO_INSTRUMENT_API_TASK_EXECUTION_HPP
#define KORDO_INSTRUMENT_API_TASK_EXECUTION_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"

// The task body and the task's end.  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! A worker is about to run the task's body, right before
	//! taskIsExecuting.
	template <typename B = Backend>
	inline void startTask(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! The body of a task that has one returned, after taskIsZombie.
	template <typename B = Backend>
	inline void endTask(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! Disposal found the finished task disposable, before
	//! taskIsBeingDeleted and before its block is freed.
	template <typename B = Backend>
	inline void destroyTask(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachTaskExecutionHook(Visitor &visit)
	{
		visit("startTask", &startTask<B>);
		visit("endTask", &endTask<B>);
		visit("destroyTask", &destroyTask<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_TASK_EXECUTION_HPP
