// Status-change handling, creation and splitting of access objects, update
// operations and the draining of the scratch record.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <utility>

#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentReductions.hpp>

#include "CommutativeScoreboard.hpp"
#include "DataAccessRegistrationInternals.hpp"
#include "executors/threads/TaskFinalization.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"
#include "scheduling/Scheduler.hpp"

namespace DataAccessRegistration {
	void (*_handOverWindowHook)(Task *task) = nullptr;

	namespace {
		// The default handler passes the task straight on to the scheduler.
		void scheduleReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint)
		{
			Scheduler::addReadyTask(task, computePlace, hint);
		}

		void disposeRemovableTask(Task *task)
		{
			TaskFinalization::disposeTask(task);
		}

		//! The countdown of a finished task with a delayed release reached
		//! zero here: finalisation continues from that point, as when its
		//! last child finishes.  The unit given back is taken again at once
		//! by the walk's first step.
		void completeDelayedRelease(Task *task, ComputePlace *computePlace)
		{
			task->increaseBlockingCount();
			TaskFinalization::taskFinished(task, computePlace, true);
		}

		// Set at load time; tests replace them before they create tasks.
		ready_task_handler_t _readyTaskHandler = scheduleReadyTask;
		removable_task_handler_t _removableTaskHandler = disposeRemovableTask;
		delayed_release_handler_t _delayedReleaseHandler = completeDelayedRelease;
	}

	// Null restores the default, here and in the two setters below, so the handlers can be called
	// without a null test.
	void setReadyTaskHandler(ready_task_handler_t handler)
	{
		_readyTaskHandler = (handler != nullptr) ? handler : scheduleReadyTask;
	}

	void setRemovableTaskHandler(removable_task_handler_t handler)
	{
		_removableTaskHandler = (handler != nullptr) ? handler : disposeRemovableTask;
	}

	void setDelayedReleaseHandler(delayed_release_handler_t handler)
	{
		_delayedReleaseHandler = (handler != nullptr) ? handler : completeDelayedRelease;
	}

	// Status-change handling.

	void handleDataAccessStatusChanges(
		const DataAccessStatusEffects &initialStatus,
		const DataAccessStatusEffects &updatedStatus,
		DataAccess *access, TaskDataAccesses &accessStructures, Task *task,
		CPUDependencyData &hpDependencyData)
	{
		// Compares two snapshots of one object's effects and carries out the difference. What
		// concerns other tasks is only queued in hpDependencyData, so the lock of this task is
		// enough. Both snapshots must describe this same object, before and after the change. A
		// removable object may be deleted at the end, so a caller must not use access afterwards.
		assert(access != nullptr);
		assert(task != nullptr);
		assert(access->getOriginator() == task);

		typedef DataAccessStatusEffects E;
		// The exclusive or keeps the effects that differ: 0011 before and 0111 after give 0100.
		// Most steps then assert that the effect was absent before, because effects other than the
		// dependency are gained and not lost.
		const E::effects_t changed = initialStatus._effects ^ updatedStatus._effects;
		// Every step below follows a change of its effects.
		if (changed == 0)
			return;

		// Registration.
		if (changed & E::IS_REGISTERED) {
			assert(!initialStatus.has(E::IS_REGISTERED));

			// An object that is not yet removable keeps its task from being disposed of, and is
			// counted until the removal step below.
			if (!initialStatus.has(E::IS_REMOVABLE)) {
				// The task's own count gets one unit for all blockers together, taken when the
				// first appears and given back when the last goes. Three objects raise
				// _removalBlockers to 3 but the task's count by 1.
				if (accessStructures._removalBlockers == 0)
					task->increaseRemovalBlockingCount();
				accessStructures._removalBlockers++;
				if (access->getObjectType() == taskwait_type)
					accessStructures._liveTaskwaitFragmentCount++;
			}

			// A nonzero total later sends the task to the commutative scoreboard once its
			// dependencies are gone. Weak accesses do not add to it.
			if (!access->isWeak() && (access->getType() == COMMUTATIVE_ACCESS_TYPE))
				accessStructures._totalCommutativeBytes += access->getAccessRegion().getSize();

			// Each enforcing object holds one predecessor unit, which the dependency step gives
			// back when the object stops enforcing.
			if (updatedStatus.has(E::ENFORCES_DEPENDENCY))
				task->increasePredecessors(1);
		}

		// Changes to an object that is still unregistered end here, so setting it up forwards,
		// queues and removes nothing.
		if (!updatedStatus.has(E::IS_REGISTERED))
			return;

		// Satisfaction.
		if (changed & E::IS_SATISFIED) {
			// Satisfaction is gained once; the report below would otherwise be repeated for the
			// same object.
			assert(!initialStatus.has(E::IS_SATISFIED));
			Instrument::dataAccessBecomesSatisfied(access->getInstrumentationId(), true, task->getInstrumentationTaskId(), instrumentationContext());
		}

		// New successor.
		if (changed & E::HAS_NEXT) {
			assert(!initialStatus.has(E::HAS_NEXT));
			Instrument::linkedDataAccesses(access->getInstrumentationId(), access->getNextInstrumentationTaskId(),
				(Instrument::access_object_type_t) access->getNext()._objectType,
				access->getAccessRegion(), true, false, instrumentationContext());
		}

		// Dependency.
		if (changed & E::ENFORCES_DEPENDENCY) {
			if (updatedStatus.has(E::ENFORCES_DEPENDENCY)) {
				// Only at registration, where the count was raised already.
				assert(!initialStatus.has(E::IS_REGISTERED) && updatedStatus.has(E::IS_REGISTERED));
			} else {
				// True is returned for the unit that leaves the task without predecessors, so the
				// task enters a ready list once, however many of its accesses were waiting.
				if (task->decreasePredecessors(1)) {
					// A task with strong commutative accesses still has to obtain its regions, so
					// it goes to the scoreboard's list and not directly to the ready one.
					if (accessStructures._totalCommutativeBytes != 0)
						hpDependencyData._satisfiedCommutativeOriginators.push_back(task);
					else
						hpDependencyData._satisfiedOriginators.push_back(task);
				}
			}
		}

		// Reductions and commutative regions, rare: one test for the four.
		if (changed & (E::MAKES_REDUCTION_ORIGINAL_STORAGE_AVAILABLE | E::COMBINES_REDUCTION_TO_PRIVATE_STORAGE
			| E::COMBINES_REDUCTION_TO_ORIGINAL | E::RELEASES_COMMUTATIVE_REGION)) {
			// Reduction storage.
			if (changed & E::MAKES_REDUCTION_ORIGINAL_STORAGE_AVAILABLE) {
				assert(!initialStatus.has(E::MAKES_REDUCTION_ORIGINAL_STORAGE_AVAILABLE));
				assert(access->getObjectType() == access_type);
				assert(access->getReductionInfo() != nullptr);
				// This part of the original region may now serve as reduction storage, which only
				// the task's own access announces, not its fragments.
				access->getReductionInfo()->makeOriginalStorageRegionAvailable(access->getAccessRegion());
			}

			// When both combinations become due in the same change, this one is skipped and the
			// next block does all the work in a single call.
			if ((changed & E::COMBINES_REDUCTION_TO_PRIVATE_STORAGE)
				&& !(changed & E::COMBINES_REDUCTION_TO_ORIGINAL)) {
				assert(!initialStatus.has(E::COMBINES_REDUCTION_TO_PRIVATE_STORAGE));
				assert(!initialStatus.has(E::COMBINES_REDUCTION_TO_ORIGINAL));
				assert(!access->hasBeenDiscounted());
				assert(access->getType() == REDUCTION_ACCESS_TYPE);
				assert(access->allocatedReductionInfo() || (access->receivedReductionInfo() && access->receivedReductionSlotSet()));
				assert(access->getReductionInfo() != nullptr);

				// The first false keeps the original region out of this combination, the second
				// says that the region was not combined before. It cannot be the last one, since
				// combining to the original is still to come.
				[[maybe_unused]] bool wasLastCombination = access->getReductionInfo()->combineRegion(access->getAccessRegion(), access->getReductionSlotSet(), false, false);
				assert(!wasLastCombination);
			}

			if (changed & E::COMBINES_REDUCTION_TO_ORIGINAL) {
				assert(!initialStatus.has(E::COMBINES_REDUCTION_TO_ORIGINAL));
				assert(updatedStatus.has(E::COMBINES_REDUCTION_TO_PRIVATE_STORAGE));
				assert(!access->hasBeenDiscounted());
				assert(access->getType() == REDUCTION_ACCESS_TYPE);
				// A piece that built its own state combines into that one, and may
				// do so before its predecessor's state reaches it.  A reader
				// forwards read and the state itself, its children write; a drain
				// may still hold the reader's operation while the reader, made
				// ready by another access through another drain, runs and its
				// children's write arrives first.  Write satisfiability alone says
				// that no earlier access uses the region; the late state only makes
				// the piece removable.
				assert(access->receivedReductionInfo() || access->allocatedReductionInfo());
				// The slot set says which slots hold contributions, so it must be complete before
				// they are combined: either the access started the reduction or its predecessor's
				// set has arrived.
				assert(access->allocatedReductionInfo() || access->receivedReductionSlotSet());

				ReductionInfo *reductionInfo = access->getReductionInfo();
				assert(reductionInfo != nullptr);

				// A piece combined privately before is not counted again.
				if (reductionInfo->combineRegion(access->getAccessRegion(), access->getReductionSlotSet(), true,
						initialStatus.has(E::COMBINES_REDUCTION_TO_PRIVATE_STORAGE))) {
					// A true result marks the last combination of the whole reduction, and whoever
					// gets it deletes the state. The region is copied first because the report
					// needs it after the deletion.
					const DataAccessRegion originalRegion = reductionInfo->getOriginalRegion();
					ObjectAllocator<ReductionInfo>::deleteObject(reductionInfo);
					Instrument::deallocatedReductionInfo(access->getInstrumentationId(), reductionInfo, originalRegion, instrumentationContext());
				}
			}

			// Commutative release.
			if (changed & E::RELEASES_COMMUTATIVE_REGION) {
				assert(!initialStatus.has(E::RELEASES_COMMUTATIVE_REGION));
				// Only queued: the scoreboard has its own lock, which is taken later, when the
				// queued regions are processed.
				hpDependencyData._releasedCommutativeRegions.emplace_back(task, access->getAccessRegion());
			}
		}

		// Forwarding to the successor.  Most changes forward nothing: the
		// operation is built only when one of its flags changed.
		constexpr E::effects_t TO_NEXT = E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT | E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT
			| E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT | E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT
			| E::PROPAGATES_REDUCTION_INFO_TO_NEXT | E::PROPAGATES_REDUCTION_SLOT_SET_TO_NEXT
			| E::MAKES_NEXT_TOPMOST | E::PROPAGATES_TOP_LEVEL;
		// Without a successor there is nobody to tell. The flags are gathered into one operation,
		// so that the successor's map is walked once and its effects are compared once.
		if (updatedStatus.has(E::HAS_NEXT) && (changed & TO_NEXT)) {
			CPUDependencyData::UpdateOperation updateOperation(access->getNext(), access->getAccessRegion());

			if (changed & E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT));
				assert(access->hasLocation());
				updateOperation._makeReadSatisfied = true;
				// The location travels with read satisfiability, since the successor needs to know
				// where the data is as soon as it may read it.
				updateOperation._location = access->getLocation();
			}

			if (changed & E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT));
				// Only a reduction must hold its state before it lets its
				// successor write.  Any other object may get write first: under
				// a parent access that does not write, the parent forwards the
				// state itself while its children's last objects, with the
				// state inhibited, forward write, from other threads' drains,
				// and nothing orders the two.
				assert((access->getType() != REDUCTION_ACCESS_TYPE)
					|| !access->canPropagateReductionInfo() || updatedStatus.has(E::PROPAGATES_REDUCTION_INFO_TO_NEXT));
				updateOperation._makeWriteSatisfied = true;
			}

			if (changed & E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT));
				updateOperation._makeConcurrentSatisfied = true;
			}

			if (changed & E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT));
				updateOperation._makeCommutativeSatisfied = true;
			}

			if (changed & E::PROPAGATES_REDUCTION_INFO_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_REDUCTION_INFO_TO_NEXT));
				assert((access->getType() != REDUCTION_ACCESS_TYPE) || access->receivedReductionInfo() || access->allocatedReductionInfo());
				// A separate flag is needed because the pointer may be null. An access that is not
				// a reduction has no state of its own and sends null, which still tells the
				// successor that nothing more is to come.
				updateOperation._setReductionInfo = true;
				updateOperation._reductionInfo = access->getReductionInfo();
			}

			if (changed & E::PROPAGATES_REDUCTION_SLOT_SET_TO_NEXT) {
				assert(!initialStatus.has(E::PROPAGATES_REDUCTION_SLOT_SET_TO_NEXT));
				assert(access->getType() == REDUCTION_ACCESS_TYPE);
				assert(access->receivedReductionInfo() || access->allocatedReductionInfo());
				assert(access->getReductionSlotSet().size() > 0);
				// A strong reduction of a task that is not final should have used a slot, so a set
				// without bits is accepted only for weak accesses and final tasks.
				assert(access->isWeak() || task->isFinal() || access->getReductionSlotSet().any());
				// The set's width announces it: the receiver tests size() > 0, so a set without
				// bits still counts as received.
				updateOperation._reductionSlotSet = access->getReductionSlotSet();
			}

			if (changed & E::MAKES_NEXT_TOPMOST) {
				assert(!initialStatus.has(E::MAKES_NEXT_TOPMOST));
				updateOperation._makeTopmost = true;
			}

			if (changed & E::PROPAGATES_TOP_LEVEL) {
				assert(!initialStatus.has(E::PROPAGATES_TOP_LEVEL));
				updateOperation._makeTopLevel = true;
			}

			if (!updateOperation.empty())
				hpDependencyData._delayedOperations.push_back(std::move(updateOperation));
		}

		// What concerns the task's children and its taskwait: one test for
		// the usual change, which has none of it.
		constexpr E::effects_t TO_FRAGMENTS = E::PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS
			| E::PROPAGATES_WRITE_SATISFIABILITY_TO_FRAGMENTS | E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_FRAGMENTS
			| E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_FRAGMENTS | E::PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS
			| E::PROPAGATES_REDUCTION_SLOT_SET_TO_FRAGMENTS;
		if (changed & (TO_FRAGMENTS | E::LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION
			| E::TRIGGERS_TASKWAIT_WORKFLOW)) {
			// Forwarding to the task's own fragments.
			if ((changed & TO_FRAGMENTS) && access->hasSubaccesses()) {
				// The target is this same task, whose lock is held, yet the operation is queued
				// like the others. The fragments thus change after the handling of this object is
				// over.
				CPUDependencyData::UpdateOperation updateOperation(DataAccessLink(task, fragment_type), access->getAccessRegion());

				if (changed & E::PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS) {
					assert(!initialStatus.has(E::PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS));
					assert(access->hasLocation());
					updateOperation._makeReadSatisfied = true;
					updateOperation._location = access->getLocation();
				}

				if (changed & E::PROPAGATES_WRITE_SATISFIABILITY_TO_FRAGMENTS) {
					assert(!initialStatus.has(E::PROPAGATES_WRITE_SATISFIABILITY_TO_FRAGMENTS));
					updateOperation._makeWriteSatisfied = true;
				}

				if (changed & E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_FRAGMENTS) {
					assert(!initialStatus.has(E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_FRAGMENTS));
					updateOperation._makeConcurrentSatisfied = true;
				}

				if (changed & E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_FRAGMENTS) {
					assert(!initialStatus.has(E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_FRAGMENTS));
					updateOperation._makeCommutativeSatisfied = true;
				}

				if (changed & E::PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS) {
					// Each kind goes to the fragments once; a second delivery would fail the
					// assertions in the setters of the receiving objects.
					assert(!initialStatus.has(E::PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS));
					assert((access->getType() != REDUCTION_ACCESS_TYPE) || access->receivedReductionInfo() || access->allocatedReductionInfo());
					updateOperation._setReductionInfo = true;
					updateOperation._reductionInfo = access->getReductionInfo();
				}

				if (changed & E::PROPAGATES_REDUCTION_SLOT_SET_TO_FRAGMENTS) {
					assert(!initialStatus.has(E::PROPAGATES_REDUCTION_SLOT_SET_TO_FRAGMENTS));
					// Unlike the forwarding to the successor, this does not ask for any bit in the
					// set: the children may be the first to use a slot.
					assert(access->receivedReductionSlotSet() || ((access->getType() == REDUCTION_ACCESS_TYPE) && access->allocatedReductionInfo()));
					assert(access->getReductionSlotSet().size() > 0);
					updateOperation._reductionSlotSet = access->getReductionSlotSet();
				}

				if (!updateOperation.empty())
					hpDependencyData._delayedOperations.push_back(std::move(updateOperation));
			}

			// Handing the children's last objects to the successor.
			if (access->hasSubaccesses()
				&& (changed & E::LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION)) {
				const DataAccessType type = access->getType();
				// The children's last objects over this region get the parent's successor as their
				// own, so the successor hears from them directly. Whatever the parent forwards
				// itself is inhibited in them, otherwise it would arrive twice. For a read parent
				// that is read satisfiability and the reduction state, and the children still
				// forward write; for a write or readwrite parent nothing is inhibited.
				BottomMapUpdateOperation operation(access->getAccessRegion());
				operation._parentAccessType = type;
				operation._linkBottomMapAccessesToNext = true;
				operation._next = access->getNext();
				operation._inhibitReadSatisfiabilityPropagation = (type == READ_ACCESS_TYPE);
				// The parent must not forward write itself here, which is why the operation has no
				// flag to inhibit it.
				assert(!updatedStatus.has(E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT));
				operation._inhibitConcurrentSatisfiabilityPropagation = (type == CONCURRENT_ACCESS_TYPE);
				operation._inhibitCommutativeSatisfiabilityPropagation = (type == COMMUTATIVE_ACCESS_TYPE);
				operation._inhibitReductionInfoPropagation = (type != WRITE_ACCESS_TYPE) && (type != READWRITE_ACCESS_TYPE);
				// A reduction among the children ends with a parent that is not a reduction. Under
				// a reduction parent it may go on in the successor, so it is closed only if the
				// parent's own access closes it.
				operation._setCloseReduction = (type != REDUCTION_ACCESS_TYPE) || access->closesReduction();

				// Done at once and not queued, because it starts from this task's own bottom map,
				// which the held lock covers.
				processBottomMapUpdate(operation, accessStructures, task, hpDependencyData);
			}

			// Taskwait workflow.
			if (changed & E::TRIGGERS_TASKWAIT_WORKFLOW) {
				assert(!initialStatus.has(E::TRIGGERS_TASKWAIT_WORKFLOW));
				assert(access->getObjectType() == taskwait_type);
				assert(access->readSatisfied() && access->writeSatisfied());
				assert(!access->complete());
				assert(!access->hasNext());
				assert(access->isInBottomMap());
				// The queue keeps a pointer to the object, so the object must stay alive until
				// handleCompletedTaskwaits has dealt with it. It is not complete yet, as asserted
				// above.
				hpDependencyData._completedTaskwaits.push_back(access);
			}
		}

		// Removal.
		if (changed & E::IS_REMOVABLE) {
			assert(!initialStatus.has(E::IS_REMOVABLE));

			assert(accessStructures._removalBlockers > 0);
			// Counted down before the object can be deleted below; the test for the last blocker
			// follows at the end.
			accessStructures._removalBlockers--;
			access->markAsDiscounted();

			if (access->getObjectType() == taskwait_type) {
				if (access->getType() == REDUCTION_ACCESS_TYPE) {
					assert(access->getReductionSlotSet().size() > 0);
					// The slots used by the children come back to the task's own access here. If
					// the task used slot 0 and its children slot 2, its set names both afterwards,
					// and the later combination includes both.
					accessStructures._accesses.processIntersecting(access->getAccessRegion(),
						[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
							DataAccess *own = &(*position);
							// Strong too: a reduction task whose children joined
							// its reduction and that waited for them; its own
							// slot set then carries theirs to the combination.
							assert(!own->hasBeenDiscounted());
							assert(own->getType() == REDUCTION_ACCESS_TYPE);
							assert(own->receivedReductionInfo() || own->allocatedReductionInfo());
							assert(access->receivedReductionInfo());
							assert(own->getReductionInfo() == access->getReductionInfo());
							// Widths differ once blocked tasks made more slots.
							ReductionInfo::mergeSlotSets(own->getReductionSlotSet(), access->getReductionSlotSet());
							return true;
						});
				}

				assert(accessStructures._liveTaskwaitFragmentCount > 0);
				accessStructures._liveTaskwaitFragmentCount--;
				// The fragments of a taskwait together hold one blocking unit, given back when the
				// last of them becomes removable. Only a true result, the end of the last block,
				// makes the task resume or finish its release.
				if ((accessStructures._liveTaskwaitFragmentCount == 0) && task->decreaseBlockingCount()) {
					// A finished task that delays its release must not be run
					// again: its body is over, only the release is left.
					if (task->mustDelayRelease() && task->hasFinished())
						hpDependencyData._delayedReleaseTasks.push_back(task);
					else
						hpDependencyData._satisfiedOriginators.push_back(task);
				}
			}

			if (access->hasNext()) {
				// An object with a successor stays in its map at this point; only its link is
				// reported as gone. The stored identifier is used because the successor's task may
				// no longer exist.
				Instrument::unlinkedDataAccesses(access->getInstrumentationId(), access->getNextInstrumentationTaskId(),
					(Instrument::access_object_type_t) access->getNext()._objectType, true, instrumentationContext());
			} else if ((access->getObjectType() == taskwait_type) || (access->getObjectType() == top_level_sink_type)) {
				// These two kinds have no successor that could replace them, so they leave the
				// bottom map together with their object.
				removeBottomMapTaskwaitOrTopLevelSink(access, accessStructures, task);
			} else {
				assert((access->getObjectType() == access_type) && (access->getType() == NO_ACCESS_TYPE));
				// Taken out of the map before it is freed, so that the map never refers to deleted
				// memory.
				accessStructures._accesses.erase(access);
				ObjectAllocator<DataAccess>::deleteObject(access);
			}
			// The object may be gone here.

			if ((accessStructures._removalBlockers == 0) && task->decreaseRemovalBlockingCount())
				hpDependencyData._removableTasks.push_back(task);
		}
	}

	// Creating, upgrading and splitting.

	DataAccess *createAccess(
		Task *originator, DataAccessObjectType objectType, DataAccessType accessType, bool weak,
		DataAccessRegion region,
		reduction_type_and_operator_index_t reductionTypeAndOperatorIndex,
		reduction_index_t reductionIndex,
		const MemoryPlace *location, const MemoryPlace *outputLocation,
		DataAccess::status_t status, DataAccessLink next)
	{
		// The new object has the default instrumentation identifier and is in no map; the caller
		// has to add, announce and register it. next must be without a task, as the constructor
		// asserts.
		return ObjectAllocator<DataAccess>::newObject(
			objectType, accessType, weak, originator, region,
			reductionTypeAndOperatorIndex, reductionIndex,
			location, outputLocation, Instrument::data_access_id_t(), status, next);
	}

	// Merges a second declaration over the same region into an existing access, so that one object
	// stands for both. It stores the result without handling status changes, and changing the type
	// can make a satisfied access unsatisfied.
	void upgradeAccess(DataAccess *dataAccess, DataAccessType accessType, bool weak, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex)
	{
		assert(dataAccess != nullptr);
		assert(!dataAccess->hasBeenDiscounted());

		// The result is weak only if both are: weak together with strong gives strong, since the
		// task itself will touch the data.
		bool newWeak = dataAccess->isWeak() && weak;
		DataAccessType newType = accessType;

		if (accessType != dataAccess->getType()) {
			// A reduction cannot be merged with another type, and the program is stopped with the
			// task's label.
			FatalErrorHandler::failIf((accessType == REDUCTION_ACCESS_TYPE) || (dataAccess->getType() == REDUCTION_ACCESS_TYPE),
				"Task ", taskLabel(dataAccess->getOriginator()), " has non-reduction accesses that overlap a reduction");

			if (((accessType == COMMUTATIVE_ACCESS_TYPE) && (dataAccess->getType() == CONCURRENT_ACCESS_TYPE))
				|| ((accessType == CONCURRENT_ACCESS_TYPE) && (dataAccess->getType() == COMMUTATIVE_ACCESS_TYPE))) {
				// Commutative is the stricter of the two, because it also excludes other tasks of
				// its kind, so it wins in either order.
				newType = COMMUTATIVE_ACCESS_TYPE;
			} else {
				// Any other mix needs both reading and writing. A read and a write give readwrite,
				// and so do a read and a commutative access.
				newType = READWRITE_ACCESS_TYPE;
			}
		} else {
			// Two reductions of one task may overlap only if type and operator agree, as they
			// would share the same slots.
			FatalErrorHandler::failIf((accessType == REDUCTION_ACCESS_TYPE)
					&& (reductionTypeAndOperatorIndex != dataAccess->getReductionTypeAndOperatorIndex()),
				"Task ", taskLabel(dataAccess->getOriginator()), " has two overlapping reductions over different types or with different operators");
		}

		dataAccess->upgrade(newWeak, newType);
	}

	// Makes the raw copy used when an object is split. The copy still has the original's region
	// and all other status bits; the map and setUpNewFragment turn it into a piece of its own.
	DataAccess *duplicateDataAccess(const DataAccess &toBeDuplicated, TaskDataAccesses &accessStructures)
	{
		assert(toBeDuplicated.getOriginator() != nullptr);
		assert(!accessStructures.hasBeenDeleted());
		assert(!toBeDuplicated.hasBeenDiscounted());
		(void) accessStructures;

		DataAccess *newFragment = ObjectAllocator<DataAccess>::newObject(toBeDuplicated);
		// The copy constructor leaves the symbols out, and without them the piece would be missed
		// when its reduction address is translated.
		newFragment->addToSymbols(toBeDuplicated.getSymbols());
		// Otherwise the piece would look registered already, and neither its removal blocker nor
		// its predecessor unit would be counted.
		newFragment->clearRegistered();
		return newFragment;
	}

	namespace {
		//! Gives a piece cut from a registered object its own registration.
		void setUpNewFragment(DataAccess *fragment, DataAccess *originalDataAccess, TaskDataAccesses &accessStructures)
		{
			// The original keeps its registration and identifier, and registering it again would
			// count it twice.
			if (fragment == originalDataAccess)
				return;

			// A local record is enough, since registering a piece may only raise counts. The
			// assertion at the end checks that nothing was queued, because such work would be lost
			// with the record.
			CPUDependencyData hpDependencyData;
			DataAccessStatusEffects initialStatus(fragment);
			fragment->setUpNewFragment(originalDataAccess->getInstrumentationId());
			// The only change between the two snapshots, so the handler sees exactly a
			// registration: one more blocker and, if the piece still enforces a dependency, one
			// more predecessor.
			fragment->setRegistered();
			DataAccessStatusEffects updatedStatus(fragment);

			handleDataAccessStatusChanges(initialStatus, updatedStatus, fragment, accessStructures, fragment->getOriginator(), hpDependencyData);
			assert(hpDependencyData.empty());
		}

		template <typename MapType>
		DataAccess *fragmentObjectInMap(MapType &map, DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures)
		{
			assert(!dataAccess->hasBeenDiscounted());

			// Nothing to cut, and the caller goes on with the same object.
			if (dataAccess->getAccessRegion().fullyContainedIn(region))
				return dataAccess;

			// Cuts the object at the borders of region and keeps every piece in the map. An object
			// over [0, 100) and a region [20, 60) give [0, 20), [20, 60) and [60, 100), and the
			// middle piece is returned.
			typename MapType::iterator position = map.fragmentByIntersection(
				map.iterator_to(*dataAccess), region, false,
				[&](const DataAccess &toBeDuplicated) -> DataAccess * {
					assert(toBeDuplicated.isRegistered());
					return duplicateDataAccess(toBeDuplicated, accessStructures);
				},
				[&](DataAccess *fragment, DataAccess *originalDataAccess) {
					setUpNewFragment(fragment, originalDataAccess, accessStructures);
				});

			assert(position != map.end());
			DataAccess *piece = &(*position);
			assert(piece->getAccessRegion().fullyContainedIn(region));
			return piece;
		}
	}

	// This and the two functions below differ only in the map they cut in, which has to match the
	// object's type.
	DataAccess *fragmentAccessObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures)
	{
		assert(dataAccess->getObjectType() == access_type);
		return fragmentObjectInMap(accessStructures._accesses, dataAccess, region, accessStructures);
	}

	DataAccess *fragmentFragmentObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures)
	{
		assert(dataAccess->getObjectType() == fragment_type);
		return fragmentObjectInMap(accessStructures._accessFragments, dataAccess, region, accessStructures);
	}

	DataAccess *fragmentTaskwaitFragmentObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures)
	{
		assert((dataAccess->getObjectType() == taskwait_type) || (dataAccess->getObjectType() == top_level_sink_type));
		return fragmentObjectInMap(accessStructures._taskwaitFragments, dataAccess, region, accessStructures);
	}

	// Returns the part of the object that lies within region, splitting if needed. Callers must
	// continue with the returned pointer, as the one passed in may now stand for another piece.
	// The lock of the originator has to be held, since the map changes.
	DataAccess *fragmentAccess(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures)
	{
		assert(dataAccess != nullptr);
		assert(&dataAccess->getOriginator()->getDataAccesses() == &accessStructures);
		assert(!accessStructures.hasBeenDeleted());
		assert(!dataAccess->hasBeenDiscounted());

		if (dataAccess->getAccessRegion().fullyContainedIn(region))
			return dataAccess;

		switch (dataAccess->getObjectType()) {
			case access_type:
				return fragmentAccessObject(dataAccess, region, accessStructures);
			case fragment_type:
				return fragmentFragmentObject(dataAccess, region, accessStructures);
			// Taskwait fragments and top-level sinks share one map, so one function cuts both.
			case taskwait_type:
			case top_level_sink_type:
				return fragmentTaskwaitFragmentObject(dataAccess, region, accessStructures);
		}
		assert(false && "unknown object type");
		return nullptr;
	}

	BottomMapEntry *fragmentBottomMapEntry(BottomMapEntry *bottomMapEntry, const DataAccessRegion &region, TaskDataAccesses &accessStructures, bool removeIntersection)
	{
		// This return comes before removeIntersection is looked at: an entry wholly inside region
		// stays in the map, and a caller that wants it gone has to remove it.
		if (bottomMapEntry->getAccessRegion().fullyContainedIn(region))
			return bottomMapEntry;

		assert(!accessStructures.hasBeenDeleted());
		TaskDataAccesses::subaccess_bottom_map_t &bottomMap = accessStructures._subaccessBottomMap;

		// Bottom-map entries carry no status, so the pieces just repeat link, type and reduction
		// index, and no registration follows. Their regions are left to the map.
		TaskDataAccesses::subaccess_bottom_map_t::iterator position = bottomMap.fragmentByIntersection(
			bottomMap.iterator_to(*bottomMapEntry), region, removeIntersection,
			[&](const BottomMapEntry &toBeDuplicated) -> BottomMapEntry * {
				return ObjectAllocator<BottomMapEntry>::newObject(DataAccessRegion(), toBeDuplicated._link,
					toBeDuplicated._accessType, toBeDuplicated._reductionTypeAndOperatorIndex);
			},
			[](BottomMapEntry *, BottomMapEntry *) {});

		if (removeIntersection) {
			// With an entry over [0, 100) and region [20, 60) removed, pieces for [0, 20) and [60,
			// 100) stay in the map. The entry passed in is freed, so its pointer must not be used
			// after the null result.
			ObjectAllocator<BottomMapEntry>::deleteObject(bottomMapEntry);
			return nullptr;
		}

		assert(position != bottomMap.end());
		assert(position->getAccessRegion().fullyContainedIn(region));
		return &(*position);
	}

	// Update operations.

	void applyUpdateOperationOnAccess(const CPUDependencyData::UpdateOperation &updateOperation, DataAccess *access, TaskDataAccesses &accessStructures, CPUDependencyData &hpDependencyData)
	{
		// Mostly the operation covers the whole object: no call then.
		if (!access->getAccessRegion().fullyContainedIn(updateOperation._region))
			access = fragmentAccess(access, updateOperation._region, accessStructures);
		assert(access != nullptr);

		// Taken after the split, so that only the piece inside the operation's region is compared
		// and changed. All flags are applied between the two snapshots, which lets a single
		// handler call see their joint effect.
		DataAccessStatusEffects initialStatus(access);

		if (updateOperation._makeReadSatisfied)
			access->setReadSatisfied(updateOperation._location);
		if (updateOperation._makeWriteSatisfied)
			access->setWriteSatisfied();
		if (updateOperation._makeConcurrentSatisfied)
			access->setConcurrentSatisfied();
		if (updateOperation._makeCommutativeSatisfied)
			access->setCommutativeSatisfied();

		if (updateOperation._setReductionInfo) {
			// Kept whether or not this access joins that reduction, and null is stored as well.
			access->setPreviousReductionInfo(updateOperation._reductionInfo);

			// An access that already has a state must have allocated it; it keeps its own and does
			// not take over the one that arrived.
			if (access->getReductionInfo() != nullptr) {
				assert(access->getType() == REDUCTION_ACCESS_TYPE);
				assert(access->allocatedReductionInfo());
			} else if ((access->getType() == REDUCTION_ACCESS_TYPE)
				&& (updateOperation._reductionInfo != nullptr)
				&& (access->getReductionTypeAndOperatorIndex() == updateOperation._reductionInfo->getTypeAndOperatorIndex())) {
				// Joins the predecessor's reduction only if both are reductions with the same type
				// and operator. With a null state or another operator the pointer stays null here.
				access->setReductionInfo(updateOperation._reductionInfo);
				Instrument::receivedCompatibleReductionInfo(access->getInstrumentationId(), *updateOperation._reductionInfo, instrumentationContext());
			}

			// Set in all three cases, because what counts is that the state has arrived, not that
			// it was used.
			access->setReceivedReductionInfo();
		}

		if (updateOperation._reductionSlotSet.size() > 0) {
			assert(access->getObjectType() != top_level_sink_type);
			assert(access->getType() == REDUCTION_ACCESS_TYPE);
			assert(access->getReductionSlotSet().size() > 0);
			// Merged and not assigned, since this access may have used slots already: its own slot
			// 1 and an arriving slot 0 leave both bits set.
			ReductionInfo::mergeSlotSets(access->getReductionSlotSet(), updateOperation._reductionSlotSet);
			access->setReceivedReductionSlotSet();
		}

		if (updateOperation._makeTopmost)
			access->setTopmost();
		if (updateOperation._makeTopLevel)
			access->setTopLevel();

		DataAccessStatusEffects updatedStatus(access);
		// The piece may be deleted inside this call, so nothing may touch it afterwards.
		handleDataAccessStatusChanges(initialStatus, updatedStatus, access, accessStructures, updateOperation._target._task, hpDependencyData);
	}

	// Applies one operation to every object of the target's kind that meets its region. The caller
	// holds the target's lock; new operations that result are added to the record and not run from
	// here, so chains of tasks cause no recursion.
	void processUpdateOperation(const CPUDependencyData::UpdateOperation &updateOperation, CPUDependencyData &hpDependencyData)
	{
		assert(!updateOperation.empty());
		Task *task = updateOperation._target._task;
		assert(task != nullptr);
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		auto apply = [&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			// This may split or delete the object at the position, so the position is not used
			// again here.
			applyUpdateOperationOnAccess(updateOperation, &(*position), accessStructures, hpDependencyData);
			return true;
		};

		// The link names a task and a kind of object, and the kind selects the map to walk.
		switch (updateOperation._target._objectType) {
			case access_type:
				accessStructures._accesses.processIntersecting(updateOperation._region, apply);
				return;
			case fragment_type:
				accessStructures._accessFragments.processIntersecting(updateOperation._region, apply);
				return;
			case taskwait_type:
			case top_level_sink_type:
				accessStructures._taskwaitFragments.processIntersecting(updateOperation._region, apply);
				return;
		}
		assert(false && "unknown object type");
	}

	// Runs the queue until it is empty, including the operations added on the way. No access lock
	// may be held on entry, as the targets' locks are taken here.
	void processDelayedOperations(CPUDependencyData &hpDependencyData)
	{
		Task *lastLocked = nullptr;

		while (!hpDependencyData._delayedOperations.empty()) {
			// Moved out: processing appends at the back, which may move the
			// front.  A move takes the slot set's storage instead of copying it.
			CPUDependencyData::UpdateOperation delayedOperation(std::move(hpDependencyData._delayedOperations.front()));
			Task *target = delayedOperation._target._task;
			assert(target != nullptr);

			// The lock is kept while the next operation has the same target, and released before
			// another is taken, so this loop never holds two. Targets A, A, B, A cost three
			// acquisitions.
			if (target != lastLocked) {
				if (lastLocked != nullptr)
					lastLocked->getDataAccesses()._lock.unlock();
				lastLocked = target;
				target->getDataAccesses()._lock.lock();
			}

			processUpdateOperation(delayedOperation, hpDependencyData);
			// New operations went to the back, so the front is still the emptied one just
			// processed.
			hpDependencyData._delayedOperations.pop_front();
		}

		if (lastLocked != nullptr)
			lastLocked->getDataAccesses()._lock.unlock();
	}

	void processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData)
	{
		// Tested before locking, so that the common case does not touch the lock shared by all
		// commutative tasks.
		if (hpDependencyData._releasedCommutativeRegions.empty())
			return;

		CommutativeScoreboard::_lock.lock();
		CommutativeScoreboard::processReleasedCommutativeRegions(hpDependencyData);
		CommutativeScoreboard::_lock.unlock();
	}

	void processSatisfiedCommutativeOriginators(CPUDependencyData &hpDependencyData)
	{
		if (hpDependencyData._satisfiedCommutativeOriginators.empty())
			return;

		CommutativeScoreboard::_lock.lock();
		for (Task *task : hpDependencyData._satisfiedCommutativeOriginators) {
			assert(task != nullptr);
			// Only tasks for which this returns true become ready now; the others stay with the
			// scoreboard. One acquisition of the lock serves the whole list.
			if (CommutativeScoreboard::addAndEvaluateTask(task, hpDependencyData))
				hpDependencyData._satisfiedOriginators.push_back(task);
		}
		CommutativeScoreboard::_lock.unlock();

		hpDependencyData._satisfiedCommutativeOriginators.clear();
	}

	// Hands every ready task to the scheduler's handler, except for at most one that is kept to
	// run next on this compute place.
	void processSatisfiedOriginators(CPUDependencyData &hpDependencyData, ComputePlace *computePlace, bool fromBusyThread)
	{
		// Has to come first: it adds commutative tasks to the list that the loop below walks.
		processSatisfiedCommutativeOriginators(hpDependencyData);

		Task *candidate = nullptr;
		// A successor is kept only if the calling thread is not busy and its place has none yet,
		// so that one stored earlier is not overwritten.
		const bool searchImmediateSuccessor = !fromBusyThread && (computePlace != nullptr) && (computePlace->getFirstSuccessor() == nullptr);

		for (Task *task : hpDependencyData._satisfiedOriginators) {
			assert(task != nullptr);

			ComputePlace *hintPlace = nullptr;
			// The place is only a useful hint for a task that can run on its type of device;
			// otherwise the handler gets null.
			if ((computePlace != nullptr) && ((int) computePlace->getType() == task->getDeviceType()))
				hintPlace = computePlace;

			ReadyTaskHint hint = SIBLING_TASK_HINT;
			if (fromBusyThread || (hintPlace == nullptr) || !hintPlace->isOwned())
				hint = BUSY_COMPUTE_PLACE_TASK_HINT;

			if (searchImmediateSuccessor && (task->getDeviceType() == kordo_host_device)) {
				// Keeps the task with the highest priority and hands over the rest. With
				// priorities 3, 5 and 4, the second displaces the first, the third is handed over,
				// and 5 is kept. On a tie the earlier one stays.
				if (candidate == nullptr) {
					candidate = task;
				} else if (task->getPriority() > candidate->getPriority()) {
					_readyTaskHandler(candidate, hintPlace, hint);
					candidate = task;
				} else {
					_readyTaskHandler(task, hintPlace, hint);
				}
			} else {
				_readyTaskHandler(task, hintPlace, hint);
			}
		}

		if (candidate != nullptr)
			computePlace->setFirstSuccessor(candidate);

		hpDependencyData._satisfiedOriginators.clear();
	}

	namespace {
		void handleDelayedReleaseTasks(CPUDependencyData::delayed_release_task_list_t &delayedReleaseTasks, ComputePlace *computePlace)
		{
			// Taken out first: completing a release runs engine entry points,
			// which may need a record of their own, never this one's queue.
			while (!delayedReleaseTasks.empty()) {
				Task *task = delayedReleaseTasks.front();
				// Removed before the handler runs, so that the task cannot be taken from the queue
				// twice.
				delayedReleaseTasks.pop_front();
				_delayedReleaseHandler(task, computePlace);
			}
		}
	}

	// Drains the record in an order in which each step may fill the queues of the later ones:
	// operations first, then finished taskwaits, ready tasks and delayed releases. The record is
	// meant to be empty of this work afterwards.
	void processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(CPUDependencyData &hpDependencyData, ComputePlace *computePlace, bool fromBusyThread)
	{
		// Every step runs at each entry point's end, and most find their
		// queue empty: the tests are here, not behind a call each.
		processReleasedCommutativeRegions(hpDependencyData);
		// Comes before the taskwaits because status changes made here are what completes them, as
		// well as what makes tasks ready or removable.
		if (!hpDependencyData._delayedOperations.empty())
			processDelayedOperations(hpDependencyData);
		if (!hpDependencyData._completedTaskwaits.empty())
			handleCompletedTaskwaits(hpDependencyData._completedTaskwaits, computePlace);
		if (!hpDependencyData._satisfiedOriginators.empty() || !hpDependencyData._satisfiedCommutativeOriginators.empty())
			processSatisfiedOriginators(hpDependencyData, computePlace, fromBusyThread);
		assert(hpDependencyData._satisfiedOriginators.empty());
		if (!hpDependencyData._delayedReleaseTasks.empty())
			handleDelayedReleaseTasks(hpDependencyData._delayedReleaseTasks, computePlace);
		// Last, since disposing of a task ends its life and the steps before it still follow task
		// pointers.
		if (!hpDependencyData._removableTasks.empty())
			handleRemovableTasks(hpDependencyData._removableTasks);
	}

	void handleRemovableTasks(CPUDependencyData::removable_task_list_t &removableTasks)
	{
		for (Task *task : removableTasks)
			_removableTaskHandler(task);
		removableTasks.clear();
	}

	// Gives the task a slot for each of its strong reductions and fills the table with the address
	// that each symbol must use instead of the original one.
	void translateReductionAddresses(Task *task, ComputePlace *computePlace, kordo_address_translation_entry_t *translationTable, int totalSymbols)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);
		assert(translationTable != nullptr);
		assert(totalSymbols > 0);
		// Symbols that belong to no strong reduction keep zeros in both fields.
		memset(translationTable, 0, sizeof(kordo_address_translation_entry_t) * (size_t) totalSymbols);

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());
		// Only reductions are translated: without one the walk under the
		// lock would find nothing (a pass over every access of the task).
		if (!accessStructures.hasReductionAccesses())
			return;
		// Symbols beyond the access's symbol set are never translated.
		const int symbols = std::min(totalSymbols, (int) DataAccess::symbols_t().size());

		// Guards the walk and the slot sets, which other threads may change while they propagate.
		std::lock_guard<TaskDataAccesses::spinlock_t> guard(accessStructures._lock);
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			DataAccess *access = &(*position);
			// A weak reduction does no work on the data itself, so it takes no slot.
			if ((access->getType() != REDUCTION_ACCESS_TYPE) || access->isWeak())
				return true;
			FatalErrorHandler::failIf(computePlace->getType() != kordo_host_device,
				"Region dependencies do not support CUDA reductions");

			ReductionInfo *reductionInfo = access->getReductionInfo();
			assert(reductionInfo != nullptr);
			// Held by the task: pieces of one reduction share the slot, and
			// it stays the task's if the task blocks and resumes elsewhere.
			const size_t slotIndex = reductionInfo->getFreeSlotIndex(task);
			// Recorded in the slot set so that the combination will include this slot.
			access->setReductionAccessedSlot(slotIndex);

			const DataAccessRegion slotStorage = reductionInfo->getFreeSlotStorage(slotIndex);
			char *start = (char *) access->getAccessRegion().getStartAddress();
			// The slot mirrors the whole original region, so the access keeps its offset. With an
			// original region at 1000, an access at 1040 and slot storage at 5000, the translated
			// address is 5040.
			char *translated = (char *) slotStorage.getStartAddress()
				+ (start - (char *) reductionInfo->getOriginalRegion().getStartAddress());
			for (int i = 0; i < symbols; i++) {
				// An access may be named by several symbols, and each gets the same pair. If
				// pieces of one reduction share a symbol, the last one walked is stored; the
				// distance between its two addresses is the same for all of them.
				if (access->isInSymbol(i)) {
					translationTable[i].local_address = (size_t) start;
					translationTable[i].device_address = (size_t) translated;
				}
			}
			return true;
		});
	}

	// Goes over the task's reductions and gives back the slots it holds. The combination itself is
	// done by the status handling, once the effects call for it.
	void combineTaskReductions(Task *task, ComputePlace *computePlace)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);
		assert(task->isRunnable());

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());
		// Spares tasks without reductions the lock and a walk over all their accesses.
		if (!accessStructures.hasReductionAccesses())
			return;
		std::lock_guard<TaskDataAccesses::spinlock_t> guard(accessStructures._lock);
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			DataAccess *access = &(*position);
			if (access->getType() == REDUCTION_ACCESS_TYPE)
				releaseReductionStorage(task, access, access->getAccessRegion(), computePlace);
			return true;
		});
	}

	// Ends the task's hold on its slot. The slot's bit remains in the access's slot set, so its
	// contents are still found by the combination.
	void releaseReductionStorage(Task *finishedTask, DataAccess *dataAccess, [[maybe_unused]] DataAccessRegion region, [[maybe_unused]] ComputePlace *computePlace)
	{
		assert(finishedTask != nullptr);
		assert(dataAccess != nullptr);
		assert(computePlace != nullptr);
		assert(dataAccess->getOriginator() == finishedTask);
		assert(!region.empty());

		// Mirrors the test in translateReductionAddresses: accesses that took no slot there have
		// none to return.
		if ((dataAccess->getType() != REDUCTION_ACCESS_TYPE) || dataAccess->isWeak())
			return;
		assert(computePlace->getType() == kordo_host_device);

		ReductionInfo *reductionInfo = dataAccess->getReductionInfo();
		assert(reductionInfo != nullptr);
		// Slots are released by task and not by region. An access that was split has several
		// pieces with the same state, so this can be called more than once for one task and
		// reduction.
		reductionInfo->releaseSlotsInUse(finishedTask);
	}
}
