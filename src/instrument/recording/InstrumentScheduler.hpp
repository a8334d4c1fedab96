/*
 * Records the scheduler's steps, naming each event by its own function through __func__. These
 * hooks take no InstrumentationContext, so an event carries at most a task identifier.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_SCHEDULER_HPP
#define KORDO_INSTRUMENT_RECORDING_SCHEDULER_HPP

#include <InstrumentTaskId.hpp>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterAddReadyTask()
	{
		Recording::record(__func__);
	}

	inline void exitAddReadyTask()
	{
		Recording::record(__func__);
	}

	inline void enterGetReadyTask()
	{
		Recording::record(__func__);
	}

	inline void exitGetReadyTask()
	{
		Recording::record(__func__);
	}

	inline void enterProcessReadyTasks()
	{
		Recording::record(__func__);
	}

	inline void exitProcessReadyTasks()
	{
		Recording::record(__func__);
	}

	inline void enterSchedulerLock()
	{
		Recording::record(__func__);
	}

	inline void schedulerLockBecomesServer()
	{
		Recording::record(__func__);
	}

	// May come repeatedly between becoming the server and leaving as one: nothing here limits it
	// or checks the order.
	inline void schedulerLockServesTask(task_id_t taskId)
	{
		Recording::record(__func__, taskId);
	}

	inline void exitSchedulerLockAsClient(task_id_t taskId)
	{
		Recording::record(__func__, taskId);
	}

	// Shares its recorded name with the overload above; a reader tells them apart by whether a
	// task identifier follows.
	inline void exitSchedulerLockAsClient()
	{
		Recording::record(__func__);
	}

	inline void exitSchedulerLockAsServer(task_id_t taskId)
	{
		Recording::record(__func__, taskId);
	}

	// The same holds for the server pair: one name, with or without a task.
	inline void exitSchedulerLockAsServer()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_SCHEDULER_HPP
