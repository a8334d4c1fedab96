#ifndef KORDO_INSTRUMENT_API_TASK_WAIT_HPP
#define KORDO_INSTRUMENT_API_TASK_WAIT_HPP

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"

// Taskwaits, and waiting for or running an if0 child.  Hooks and back-ends:
// see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Start of a taskwait of taskId; invocationSource names the source
	//! position (may be null); if0TaskId is the if0 child waited for or run
	//! inline, or the default id.
	template <typename B = Backend>
	inline void enterTaskWait(
		task_id_t taskId,
		char const *invocationSource,
		task_id_t if0TaskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, invocationSource, if0TaskId, taskRuntimeTransition, context);
	}

	//! End of the operation enterTaskWait began, after taskIsExecuting
	//! where that is reported.
	template <typename B = Backend>
	inline void exitTaskWait(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, taskRuntimeTransition, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachTaskWaitHook(Visitor &visit)
	{
		visit("enterTaskWait", &enterTaskWait<B>);
		visit("exitTaskWait", &exitTaskWait<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_TASK_WAIT_HPP
