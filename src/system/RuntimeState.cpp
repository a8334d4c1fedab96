/*
 * Decides whether a call into the runtime is allowed in the current state, and ends the process
 * with a matching message when it is not.
 */
#include "RuntimeState.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "scheduling/Scheduler.hpp"

namespace RuntimeState {
	std::atomic<int> _state(not_started);

	bool isUp(int state)
	{
		if (state == preinitialized || state == initialized)
			return true;
		// No program reaches the scheduler before kordo_preinit creates it.
		return state <= preinitializing && Scheduler::getInstance() != nullptr;
	}

	void failNotRunning(const char *function)
	{
		// Relies on the enumerators ascending in life-cycle order: shutting_down (4) is above
		// preinitializing (1) and gets the second message.
		if (get() <= preinitializing)
			FatalErrorHandler::fail(function, " called before the runtime was started");
		FatalErrorHandler::fail(function, " called after kordo_shutdown");
	}

	void failOutsideTask(const char *function)
	{
		const state_t state = get();
		if (!isUp(state))
			failNotRunning(function);
		FatalErrorHandler::fail(function, " must be called from a task");
	}

	void checkUsableSlow(const char *function, int state)
	{
		if (isUp(state))
			return;
		// isUp has already refused shutting_down, even if the scheduler still exists, so workers
		// need this exception.
		if (state == shutting_down && WorkerThread::getCurrentWorkerThread() != nullptr)
			return;
		failNotRunning(function);
	}
}
