#ifndef KORDO_INSTRUMENT_NULL_SCHEDULER_HPP
#define KORDO_INSTRUMENT_NULL_SCHEDULER_HPP

#include <InstrumentTaskId.hpp>

// The scheduler and its delegation lock.  No context argument.

namespace Instrument {
	//! Bracket handing one ready task to the scheduler.
	inline void enterAddReadyTask()
	{
	}

	inline void exitAddReadyTask()
	{
	}

	//! Bracket one request to the scheduling policy.
	inline void enterGetReadyTask()
	{
	}

	inline void exitGetReadyTask()
	{
	}

	//! Bracket draining one non-empty add queue.
	inline void enterProcessReadyTasks()
	{
	}

	inline void exitProcessReadyTasks()
	{
	}

	//! A thread asks for a task through the delegation lock.
	inline void enterSchedulerLock()
	{
	}

	//! The thread became owner of the delegation lock.
	inline void schedulerLockBecomesServer()
	{
	}

	//! The owner hands taskId to a waiting thread.
	inline void schedulerLockServesTask(task_id_t /* taskId */)
	{
	}

	//! A waiting thread was served taskId.
	inline void exitSchedulerLockAsClient(task_id_t /* taskId */)
	{
	}

	//! A waiting thread was released without a task.
	inline void exitSchedulerLockAsClient()
	{
	}

	//! The owner leaves the lock with taskId for itself.
	inline void exitSchedulerLockAsServer(task_id_t /* taskId */)
	{
	}

	//! The owner leaves the lock without a task.
	inline void exitSchedulerLockAsServer()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_SCHEDULER_HPP
