#include <cassert>
#include <cstring>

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

	void translateReductionAddresses(Task *task, ComputePlace *computePlace, kordo_address_translation_entry_t *translationTable, int totalSymbols)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);
		assert(translationTable != nullptr);
		assert(totalSymbols > 0);
		(void) task;
		(void) computePlace;
		memset(translationTable, 0, sizeof(kordo_address_translation_entry_t) * (size_t) totalSymbols);
	}
}
