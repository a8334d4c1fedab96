#ifndef KORDO_DATA_ACCESS_REGISTRATION_HPP
#define KORDO_DATA_ACCESS_REGISTRATION_HPP

#include <cassert>

#include "kordo/task-info-registration.h"

class ComputePlace;
class MemoryPlace;
class Task;
struct CPUDependencyData;

// Stand-in until the dependency engine lands: a task's accesses are
// declared (its register_depinfo runs) but never recorded, so every access
// counts as satisfied at once and nothing is left to release.
namespace DataAccessRegistration {
	//! Whether the engine records where data lives; this engine does not.
	inline bool supportsDataTracking()
	{
		return false;
	}

	//! Declares the task's accesses through its registerDependencies(false);
	//! true when the task is ready now.  computePlace must not be null.
	bool registerTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &dependencyData);

	//! Releases every access of the finished task; computePlace may be null.
	void unregisterTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData, MemoryPlace *location = nullptr, bool fromBusyThread = false);

	//! Prepares the task's accesses for a taskwait.
	void handleEnterTaskwait(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	//! Undoes what handleEnterTaskwait created, after the task resumed.
	void handleExitTaskwait(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	//! Fills the totalSymbols entries of the task's translation table; with
	//! no reductions recorded, every entry is zero.
	void translateReductionAddresses(Task *task, ComputePlace *computePlace, kordo_address_translation_entry_t *translationTable, int totalSymbols);

	//! After the body: gives back the reduction slots the task used on the
	//! compute place; nothing is recorded, so nothing to give back.
	inline void combineTaskReductions(Task *task, ComputePlace *computePlace)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);
		(void) task;
		(void) computePlace;
	}
}

#endif // KORDO_DATA_ACCESS_REGISTRATION_HPP
