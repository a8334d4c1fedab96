#ifndef KORDO_INSTRUMENT_API_TASK_STATUS_HPP
#define KORDO_INSTRUMENT_API_TASK_STATUS_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentTaskBlockingReason.hpp"

// Status changes of a task, on the thread that causes them.  Hooks and
// back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! During submission, before the task's accesses are registered; only
	//! for task types that declare accesses.
	template <typename B = Backend>
	inline void taskIsPending(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! The task is handed to the scheduler.
	template <typename B = Backend>
	inline void taskIsReady(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! The task's body starts (wasBlocked false) or the task continues
	//! after it blocked (true).
	template <typename B = Backend>
	inline void taskIsExecuting(
		task_id_t taskId,
		bool wasBlocked,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, wasBlocked, context);
	}

	//! The task stops running for the given reason.
	template <typename B = Backend>
	inline void taskIsBlocked(
		task_id_t taskId,
		task_blocking_reason_t reason,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, reason, context);
	}

	//! The body of a task that has one returned, before endTask.
	template <typename B = Backend>
	inline void taskIsZombie(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! The finished task is disposed of, after destroyTask and before its
	//! block is released.
	template <typename B = Backend>
	inline void taskIsBeingDeleted(task_id_t taskId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, context);
	}

	//! Priority scheduling computed the task's priority during submission.
	template <typename B = Backend>
	inline void taskHasNewPriority(
		task_id_t taskId,
		long priority,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, priority, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachTaskStatusHook(Visitor &visit)
	{
		visit("taskIsPending", &taskIsPending<B>);
		visit("taskIsReady", &taskIsReady<B>);
		visit("taskIsExecuting", &taskIsExecuting<B>);
		visit("taskIsBlocked", &taskIsBlocked<B>);
		visit("taskIsZombie", &taskIsZombie<B>);
		visit("taskIsBeingDeleted", &taskIsBeingDeleted<B>);
		visit("taskHasNewPriority", &taskHasNewPriority<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_TASK_STATUS_HPP
