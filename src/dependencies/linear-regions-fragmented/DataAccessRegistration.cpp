#include <cassert>

#include "CPUDependencyData.hpp"
#include "DataAccessRegistration.hpp"
#include "tasks/Task.hpp"

namespace DataAccessRegistration {
	bool registerTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);
		(void) computePlace;
		task->registerDependencies(false);
		return true;
	}

	void unregisterTaskDataAccesses(Task *task, ComputePlace *, CPUDependencyData &, MemoryPlace *, bool)
	{
		assert(task != nullptr);
		(void) task;
	}

	void handleEnterTaskwait(Task *task, ComputePlace *, CPUDependencyData &)
	{
		assert(task != nullptr);
		(void) task;
	}

	void handleExitTaskwait(Task *task, ComputePlace *, CPUDependencyData &)
	{
		assert(task != nullptr);
		(void) task;
	}
}
