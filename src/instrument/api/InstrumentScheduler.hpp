#ifndef KORDO_INSTRUMENT_API_SCHEDULER_HPP
#define KORDO_INSTRUMENT_API_SCHEDULER_HPP

#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"

// The scheduler and its delegation lock, on the thread that asks or serves.
// No context argument.  Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Bracket handing one ready task to the scheduler; taskIsReady comes
	//! between the two.
	template <typename B = Backend>
	inline void enterAddReadyTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitAddReadyTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket one request to the scheduling policy.
	template <typename B = Backend>
	inline void enterGetReadyTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitGetReadyTask()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket draining one non-empty add queue.
	template <typename B = Backend>
	inline void enterProcessReadyTasks()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitProcessReadyTasks()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! A thread asks for a task through the delegation lock.
	template <typename B = Backend>
	inline void enterSchedulerLock()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The thread became owner of the delegation lock.
	template <typename B = Backend>
	inline void schedulerLockBecomesServer()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The owner hands taskId to a waiting thread.
	template <typename B = Backend>
	inline void schedulerLockServesTask(task_id_t taskId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId);
	}

	//! A waiting thread was served taskId.
	template <typename B = Backend>
	inline void exitSchedulerLockAsClient(task_id_t taskId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId);
	}

	//! A waiting thread was released without a task.
	template <typename B = Backend>
	inline void exitSchedulerLockAsClient()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The owner leaves the lock with taskId for itself.
	template <typename B = Backend>
	inline void exitSchedulerLockAsServer(task_id_t taskId)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId);
	}

	//! The owner leaves the lock without a task.
	template <typename B = Backend>
	inline void exitSchedulerLockAsServer()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachSchedulerHook(Visitor &visit)
	{
		using WithTask = void (*)(task_id_t);
		using WithoutTask = void (*)();
		visit("enterAddReadyTask", &enterAddReadyTask<B>);
		visit("exitAddReadyTask", &exitAddReadyTask<B>);
		visit("enterGetReadyTask", &enterGetReadyTask<B>);
		visit("exitGetReadyTask", &exitGetReadyTask<B>);
		visit("enterProcessReadyTasks", &enterProcessReadyTasks<B>);
		visit("exitProcessReadyTasks", &exitProcessReadyTasks<B>);
		visit("enterSchedulerLock", &enterSchedulerLock<B>);
		visit("schedulerLockBecomesServer", &schedulerLockBecomesServer<B>);
		visit("schedulerLockServesTask", &schedulerLockServesTask<B>);
		visit("exitSchedulerLockAsClient", static_cast<WithTask>(&exitSchedulerLockAsClient<B>));
		visit("exitSchedulerLockAsClient", static_cast<WithoutTask>(&exitSchedulerLockAsClient<B>));
		visit("exitSchedulerLockAsServer", static_cast<WithTask>(&exitSchedulerLockAsServer<B>));
		visit("exitSchedulerLockAsServer", static_cast<WithoutTask>(&exitSchedulerLockAsServer<B>));
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_SCHEDULER_HPP
