#ifndef KORDO_DATA_ACCESS_REGISTRATION_HPP
#define KORDO_DATA_ACCESS_REGISTRATION_HPP

#include <cassert>

#include "CPUDependencyData.hpp"
#include "DataAccess.hpp"
#include "DataAccessLink.hpp"
#include "dependencies/DataAccessType.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "kordo/task-info-registration.h"
#include "scheduling/ReadyTaskHint.hpp"

class ComputePlace;
class MemoryPlace;
class Task;
struct BottomMapEntry;
struct TaskDataAccesses;

// The dependency engine.  It has no thread of its own: every entry point
// runs on the thread that submits, finishes or waits for a task, takes the
// access locks it needs (parent before child; while linking, one earlier
// sibling at a time after the parent and the task), queues in the caller's
// scratch record what concerns other tasks, and drains that record after
// releasing its locks.
namespace DataAccessRegistration {
	struct DataAccessStatusEffects;

	//! What the status-change handling asks of the bottom-map update when a
	//! complete access with children gets a successor.
	struct BottomMapUpdateOperation {
		DataAccessRegion _region;
		DataAccessType _parentAccessType;

		bool _linkBottomMapAccessesToNext;

		bool _inhibitReadSatisfiabilityPropagation;
		bool _inhibitConcurrentSatisfiabilityPropagation;
		bool _inhibitCommutativeSatisfiabilityPropagation;
		bool _inhibitReductionInfoPropagation;

		bool _setCloseReduction;

		DataAccessLink _next;

		BottomMapUpdateOperation(const DataAccessRegion &region = DataAccessRegion()) :
			_region(region),
			_parentAccessType(NO_ACCESS_TYPE),
			_linkBottomMapAccessesToNext(false),
			_inhibitReadSatisfiabilityPropagation(false),
			_inhibitConcurrentSatisfiabilityPropagation(false),
			_inhibitCommutativeSatisfiabilityPropagation(false),
			_inhibitReductionInfoPropagation(false),
			_setCloseReduction(false),
			_next()
		{
		}

		inline bool empty() const
		{
			return !_linkBottomMapAccessesToNext;
		}
	};

	// Where the engine hands tasks over to the rest of the runtime: the
	// scheduler, task disposal and task finalisation unless a test replaces
	// them (null restores those).  All are called with no engine lock held.

	//! Receives every task that became ready (the scheduler's addReadyTask).
	typedef void (*ready_task_handler_t)(Task *task, ComputePlace *computePlace, ReadyTaskHint hint);
	//! Receives every task whose access objects are all gone (task disposal).
	typedef void (*removable_task_handler_t)(Task *task);
	//! Receives a finished task with a delayed release whose last taskwait
	//! fragment went away: it must complete that release, never run again.
	typedef void (*delayed_release_handler_t)(Task *task, ComputePlace *computePlace);

	void setReadyTaskHandler(ready_task_handler_t handler);
	void setRemovableTaskHandler(removable_task_handler_t handler);
	void setDelayedReleaseHandler(delayed_release_handler_t handler);

	// Entry points of the task model.

	//! Declares one access of task; called only by the exported registration
	//! functions while task's registerDependencies runs inside
	//! registerTaskDataAccesses.  Two declarations that overlap as a
	//! reduction and a non-reduction, or as reductions of different
	//! type-and-operator index, end the run with a fatal error.
	void registerTaskDataAccess(
		Task *task, DataAccessType accessType, bool weak, DataAccessRegion region,
		int symbolIndex, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex,
		reduction_index_t reductionIndex);

	//! Declares (through registerDependencies(false)) and links the task's
	//! accesses; true when the task is ready now and the caller schedules it,
	//! false when whoever satisfies its last access will.  computePlace is
	//! the submitting thread's and must not be null; hpDependencyData is its
	//! scratch record, which must not be claimed.
	bool registerTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	//! Completes every access of a finished task and drains: successors that
	//! became ready go to the scheduler, tasks whose objects are all gone are
	//! disposed of.  computePlace may be null; location null means the
	//! task's memory place, if it has one.  fromBusyThread is false
	//! only for a worker that has just run the task, which may keep one ready
	//! task as its CPU's immediate successor.
	void unregisterTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData, MemoryPlace *location = nullptr, bool fromBusyThread = false);

	//! Appends taskwait fragments behind the last objects of the task's
	//! children and completes its access fragments; when there were live
	//! children, the task's wake-up countdown has been raised by one, and
	//! the engine lowers it when every fragment is gone.  computePlace is
	//! null for the delayed release of a finished task.
	void handleEnterTaskwait(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	//! Clears what the taskwait left, after the task may continue.
	void handleExitTaskwait(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	//! This engine does not track data locations.
	inline bool supportsDataTracking()
	{
		return false;
	}

	//! Before the body: gives the task a private slot of every reduction it
	//! accumulates into (strong reduction accesses) and fills the
	//! totalSymbols entries of its translation table, {0, 0} for arguments
	//! that are not translated, else (user address, private address).  The
	//! slot is the task's, not the compute place's, until
	//! combineTaskReductions: a task that blocks keeps it wherever it
	//! resumes.  computePlace must be a host CPU.
	void translateReductionAddresses(Task *task, ComputePlace *computePlace, kordo_address_translation_entry_t *translationTable, int totalSymbols);

	//! After the body, before the task is marked finished: gives back the
	//! slots the task's reduction accesses used, with their partial values.
	void combineTaskReductions(Task *task, ComputePlace *computePlace);

	//! Gives back the slot that dataAccess, an access of finishedTask over
	//! region, used; nothing for other accesses, weak ones, or when another
	//! piece of the same reduction gave the slot back already.
	void releaseReductionStorage(Task *finishedTask, DataAccess *dataAccess, DataAccessRegion region, ComputePlace *computePlace);

	// Internal steps, also reached by the tests.

	void handleDataAccessStatusChanges(
		const DataAccessStatusEffects &initialStatus,
		const DataAccessStatusEffects &updatedStatus,
		DataAccess *access, TaskDataAccesses &accessStructures, Task *task,
		CPUDependencyData &hpDependencyData);

	DataAccess *createAccess(
		Task *originator, DataAccessObjectType objectType, DataAccessType accessType, bool weak,
		DataAccessRegion region,
		reduction_type_and_operator_index_t reductionTypeAndOperatorIndex,
		reduction_index_t reductionIndex,
		const MemoryPlace *location = nullptr, const MemoryPlace *outputLocation = nullptr,
		DataAccess::status_t status = DataAccess::status_t(), DataAccessLink next = DataAccessLink());

	void upgradeAccess(DataAccess *dataAccess, DataAccessType accessType, bool weak, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex);

	DataAccess *duplicateDataAccess(const DataAccess &toBeDuplicated, TaskDataAccesses &accessStructures);

	DataAccess *fragmentAccess(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures);

	BottomMapEntry *fragmentBottomMapEntry(BottomMapEntry *bottomMapEntry, const DataAccessRegion &region, TaskDataAccesses &accessStructures, bool removeIntersection = false);

	void applyUpdateOperationOnAccess(const CPUDependencyData::UpdateOperation &updateOperation, DataAccess *access, TaskDataAccesses &accessStructures, CPUDependencyData &hpDependencyData);

	void processUpdateOperation(const CPUDependencyData::UpdateOperation &updateOperation, CPUDependencyData &hpDependencyData);

	void processDelayedOperations(CPUDependencyData &hpDependencyData);

	void processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData);

	void processSatisfiedCommutativeOriginators(CPUDependencyData &hpDependencyData);

	void processSatisfiedOriginators(CPUDependencyData &hpDependencyData, ComputePlace *computePlace, bool fromBusyThread);

	void processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(CPUDependencyData &hpDependencyData, ComputePlace *computePlace, bool fromBusyThread);

	void handleCompletedTaskwaits(CPUDependencyData::satisfied_taskwait_accesses_t &completedTaskwaits, ComputePlace *computePlace);

	void handleRemovableTasks(CPUDependencyData::removable_task_list_t &removableTasks);

	void releaseTaskwaitFragment(Task *task, DataAccessRegion region, ComputePlace *computePlace, CPUDependencyData &hpDependencyData);

	void finalizeAccess(Task *finishedTask, DataAccess *dataAccess, DataAccessRegion region, const MemoryPlace *location, CPUDependencyData &hpDependencyData);

	//! Completes the part of task's accesses inside region before the task
	//! ends, as its end would, and drains as a busy thread: successors that
	//! wait only on that part may become ready.  task runs on the calling
	//! thread, whose compute place and scratch record (not claimed) are
	//! given.  accessType and weak are what the release names: each access
	//! met must be of that type (otherwise a fatal error) and weakness.
	//! location null means the task's memory place for strong accesses and
	//! none for weak ones.  Parts no access covers, and parts released
	//! before, are left alone.
	void releaseAccessRegion(Task *task, DataAccessRegion region, DataAccessType accessType, bool weak,
		ComputePlace *computePlace, CPUDependencyData &hpDependencyData, const MemoryPlace *location = nullptr);

	//! Test seam: when set, called in the hand-over window of the taskwait
	//! and top-level-sink walks, after a previous task's lock was released
	//! and before the waiting task's lock is taken back.  Null in the
	//! runtime.
	extern void (*_handOverWindowHook)(Task *task);
}

#endif // KORDO_DATA_ACCESS_REGISTRATION_HPP
