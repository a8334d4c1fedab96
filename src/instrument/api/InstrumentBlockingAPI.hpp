#ifndef KORDO_INSTRUMENT_API_BLOCKING_API_HPP
#define KORDO_INSTRUMENT_API_BLOCKING_API_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"

// Explicit blocking, unblocking and timed waits, on the thread that runs the
// call.  Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! The current task is about to block on request; taskIsBlocked
	//! follows.
	template <typename B = Backend>
	inline void enterBlockCurrentTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! The blocked task resumed, right after taskIsExecuting.
	template <typename B = Backend>
	inline void exitBlockCurrentTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! taskId is about to be made ready again.
	template <typename B = Backend>
	inline void enterUnblockTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! taskId was made ready again.
	template <typename B = Backend>
	inline void exitUnblockTask(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! The task is about to sleep for a requested time.
	template <typename B = Backend>
	inline void enterWaitFor(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! The task resumed after its timed wait and its compute place was
	//! updated.
	template <typename B = Backend>
	inline void exitWaitFor(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachBlockingAPIHook(Visitor &visit)
	{
		visit("enterBlockCurrentTask", &enterBlockCurrentTask<B>);
		visit("exitBlockCurrentTask", &exitBlockCurrentTask<B>);
		visit("enterUnblockTask", &enterUnblockTask<B>);
		visit("exitUnblockTask", &exitUnblockTask<B>);
		visit("enterWaitFor", &enterWaitFor<B>);
		visit("exitWaitFor", &exitWaitFor<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_BLOCKING_API_HPP
