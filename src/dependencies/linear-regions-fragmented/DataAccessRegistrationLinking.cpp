// Declaring a task's accesses, linking them into the parent's domain, and
// handing a parent access's children to its successor.

#include <cassert>
#include <iterator>

#include <InstrumentDependencySubsystemEntryPoints.hpp>
#include <InstrumentReductions.hpp>

#include "DataAccessRegistrationInternals.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"
#include "memory/directory/Directory.hpp"

namespace DataAccessRegistration {
	// Declaration.

	void registerTaskDataAccess(
		Task *task, DataAccessType accessType, bool weak, DataAccessRegion region,
		int symbolIndex, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex,
		reduction_index_t reductionIndex)
	{
		assert(task != nullptr);

		DataAccess::symbols_t symbolList;
		if (symbolIndex >= 0) {
			// The symbol set has 64 bits; a larger index keeps the argument
			// table entry but belongs to no symbol bit.
			if ((size_t) symbolIndex < symbolList.size())
				symbolList.set(symbolIndex);
			task->addAccessToSymbol(symbolIndex, region, accessType);
		}

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());
		TaskDataAccesses::accesses_t &accesses = accessStructures._accesses;
		if (accessType == REDUCTION_ACCESS_TYPE)
			accessStructures._flags[TaskDataAccesses::HAS_REDUCTION_ACCESSES_BIT] = true;

		// A region that meets none of the task's accesses (the usual case:
		// distinct arguments, mostly declared in ascending order) is a new
		// access put in place at once: no split, no upgrade, and one search
		// instead of three, none when it goes after the last access.
		TaskDataAccesses::accesses_t::iterator next = accesses.end();
		if (!accesses.empty() && (region.getStartAddressValue() < accesses.rbegin()->getAccessRegion().getEndAddressValue()))
			next = accesses.lower_bound(region.getStartAddress());
		const bool meetsNext = (next != accesses.end())
			&& (next->getAccessRegion().getStartAddressValue() < region.getEndAddressValue());
		const bool meetsPrevious = (next != accesses.begin())
			&& (std::prev(next)->getAccessRegion().getEndAddressValue() > region.getStartAddressValue());
		if (!meetsNext && !meetsPrevious && (region.getSize() > 0)) {
			DataAccess *newAccess = createAccess(task, access_type, accessType, weak, region,
				reductionTypeAndOperatorIndex, reductionIndex);
			newAccess->addToSymbols(symbolList);
			accesses.insert(next, *newAccess);
			return;
		}

		// No access may cross the region's edges afterwards.
		accesses.fragmentIntersecting(region,
			[&](const DataAccess &toBeDuplicated) -> DataAccess * {
				assert(!toBeDuplicated.isRegistered());
				return duplicateDataAccess(toBeDuplicated, accessStructures);
			},
			[&](DataAccess *, DataAccess *originalDataAccess) {
				symbolList |= originalDataAccess->getSymbols();
			});

		accesses.processIntersectingAndMissing(region,
			[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccess *oldAccess = &(*position);
				upgradeAccess(oldAccess, accessType, weak, reductionTypeAndOperatorIndex);
				oldAccess->addToSymbols(symbolList);
				return true;
			},
			[&](DataAccessRegion missingRegion) -> bool {
				DataAccess *newAccess = createAccess(task, access_type, accessType, weak, missingRegion,
					reductionTypeAndOperatorIndex, reductionIndex);
				newAccess->addToSymbols(symbolList);
				accesses.insert(*newAccess);
				return true;
			});
	}

	// Linking.

	namespace {
		void allocateReductionInfo(DataAccess &dataAccess, const Task &task)
		{
			assert(dataAccess.getType() == REDUCTION_ACCESS_TYPE);
			Instrument::enterAllocateReductionInfo(dataAccess.getInstrumentationId(), dataAccess.getAccessRegion(), instrumentationContext());

			kordo_task_info_t *taskInfo = task.getTaskInfo();
			assert(taskInfo != nullptr);

			const reduction_index_t reductionIndex = dataAccess.getReductionIndex();
			ReductionInfo *newReductionInfo = ObjectAllocator<ReductionInfo>::newObject(
				dataAccess.getAccessRegion(), dataAccess.getReductionTypeAndOperatorIndex(),
				taskInfo->reduction_initializers[reductionIndex], taskInfo->reduction_combiners[reductionIndex]);

			dataAccess.setReductionInfo(newReductionInfo);
			dataAccess.setAllocatedReductionInfo();
			Instrument::exitAllocateReductionInfo(dataAccess.getInstrumentationId(), *newReductionInfo, instrumentationContext());
		}

		//! Gives the reduction access N a reduction state of its own, inside
		//! one status change of N.
		void allocateReductionInfoWithStatusChange(DataAccess *dataAccess, TaskDataAccesses &accessStructures, Task *task, CPUDependencyData &hpDependencyData)
		{
			DataAccessStatusEffects initialStatus(dataAccess);
			allocateReductionInfo(*dataAccess, *task);
			DataAccessStatusEffects updatedStatus(dataAccess);
			handleDataAccessStatusChanges(initialStatus, updatedStatus, dataAccess, accessStructures, task, hpDependencyData);
		}

		DataAccess *createInitialFragment(TaskDataAccesses::accesses_t::iterator accessPosition, TaskDataAccesses &accessStructures, const DataAccessRegion &subregion)
		{
			DataAccess *dataAccess = &(*accessPosition);
			assert(dataAccess != nullptr);
			assert(!accessStructures.hasBeenDeleted());
			assert(!accessStructures._accessFragments.contains(dataAccess->getAccessRegion()));

			Instrument::data_access_id_t instrumentationId =
				Instrument::createdDataSubaccessFragment(dataAccess->getInstrumentationId(), instrumentationContext());

			DataAccess *fragment = ObjectAllocator<DataAccess>::newObject(
				fragment_type, dataAccess->getType(), dataAccess->isWeak(), dataAccess->getOriginator(),
				dataAccess->getAccessRegion(),
				dataAccess->getReductionTypeAndOperatorIndex(), dataAccess->getReductionIndex(),
				dataAccess->getLocation(), dataAccess->getOutputLocation(),
				instrumentationId, DataAccess::status_t(), DataAccessLink());

			fragment->inheritFragmentStatus(dataAccess);
			// Write satisfiability may have arrived before read: under a read
			// parent, the parent forwards read itself while its children's
			// last objects forward write, and their drains are not ordered.
			fragment->setReachable();

			accessStructures._accessFragments.insert(*fragment);
			fragment->setInBottomMap();
			dataAccess->setHasSubaccesses();

			if (subregion != dataAccess->getAccessRegion()) {
				dataAccess->getAccessRegion().processIntersectingFragments(subregion,
					[&](const DataAccessRegion &excludedSubregion) {
						BottomMapEntry *bottomMapEntry = ObjectAllocator<BottomMapEntry>::newObject(
							excludedSubregion, DataAccessLink(dataAccess->getOriginator(), fragment_type),
							dataAccess->getType(), dataAccess->getReductionTypeAndOperatorIndex());
						accessStructures._subaccessBottomMap.insert(*bottomMapEntry);
					},
					[](const DataAccessRegion &) {},
					[](const DataAccessRegion &) {});
			}

			return fragment;
		}

		//! Walks the parent's bottom map over region: matchingProcessor(previous
		//! piece, entry contents) for the last object of every entry (creating
		//! initial fragments of the parent's accesses where no entry is yet),
		//! missingProcessor(region) where the parent holds nothing.  An entry
		//! over exactly region stays in the map for the caller to relink
		//! (*kept); every other matched entry is erased.
		template <typename MatchingProcessorType, typename MissingProcessorType>
		bool foreachBottomMapMatchPossiblyCreatingInitialFragmentsAndMissingRegion(
			Task *parent, TaskDataAccesses &parentAccessStructures, const DataAccessRegion &region,
			BottomMapEntry **kept, MatchingProcessorType matchingProcessor, MissingProcessorType missingProcessor)
		{
			assert(parent != nullptr);
			assert(&parentAccessStructures == &parent->getDataAccesses());
			assert(!parentAccessStructures.hasBeenDeleted());

			return parentAccessStructures._subaccessBottomMap.processIntersectingAndMissing(region,
				[&](TaskDataAccesses::subaccess_bottom_map_t::iterator bottomMapPosition) -> bool {
					BottomMapEntry *bottomMapEntry = &(*bottomMapPosition);
					const DataAccessRegion subregion = region.intersect(bottomMapEntry->getAccessRegion());
					const BottomMapEntryContents bottomMapEntryContents = *bottomMapEntry;
					const DataAccessLink target = bottomMapEntryContents._link;
					assert(target._task != nullptr);

					bool result = true;
					auto processPiece = [&](DataAccess *previous) -> bool {
						assert(!previous->hasNext());
						assert(previous->isInBottomMap());
						result = matchingProcessor(previous, bottomMapEntryContents);
						return result;
					};

					if (target._task != parent) {
						TaskDataAccesses &subtaskAccessStructures = target._task->getDataAccesses();
						subtaskAccessStructures._lock.lock();
						followLink(target, subregion, processPiece);
						subtaskAccessStructures._lock.unlock();
					} else {
						assert(target._objectType == fragment_type);
						followLink(target, subregion, processPiece);
					}

					// An entry over exactly the region is relinked by the
					// caller rather than replaced: no tree erase, no
					// insertion, no pool operations.
					if (bottomMapEntry->getAccessRegion() == region) {
						*kept = bottomMapEntry;
						return result;
					}
					bottomMapEntry = fragmentBottomMapEntry(bottomMapEntry, subregion, parentAccessStructures);
					parentAccessStructures._subaccessBottomMap.erase(*bottomMapEntry);
					ObjectAllocator<BottomMapEntry>::deleteObject(bottomMapEntry);

					return result;
				},
				[&](DataAccessRegion missingRegion) -> bool {
					return parentAccessStructures._accesses.processIntersectingAndMissing(missingRegion,
						[&](TaskDataAccesses::accesses_t::iterator superaccessPosition) -> bool {
							DataAccessStatusEffects initialStatus;

							const DataAccessRegion subregion = missingRegion.intersect(superaccessPosition->getAccessRegion());
							DataAccess *previous = createInitialFragment(superaccessPosition, parentAccessStructures, subregion);
							assert(previous != nullptr);
							assert(previous->getObjectType() == fragment_type);

							previous->setTopmost();
							previous->setRegistered();
							DataAccessStatusEffects updatedStatus(previous);

							const BottomMapEntryContents bottomMapEntryContents(DataAccessLink(parent, fragment_type),
								previous->getType(), previous->getReductionTypeAndOperatorIndex());

							{
								CPUDependencyData noDelayedOperations;
								handleDataAccessStatusChanges(initialStatus, updatedStatus, previous, parentAccessStructures, parent, noDelayedOperations);
								assert(noDelayedOperations.empty());
							}

							previous = fragmentAccess(previous, subregion, parentAccessStructures);
							return matchingProcessor(previous, bottomMapEntryContents);
						},
						[&](DataAccessRegion missingSubregion) -> bool {
							return missingProcessor(missingSubregion);
						});
				});
		}

		//! Whether the reduction access over region needs a state of its own,
		//! looking at what it will follow without changing anything: a part
		//! where the parent holds nothing, a previous piece that is not a
		//! reduction of its kind, or previous pieces of more than one state
		//! (a piece whose state has not reached it yet counts as a state of
		//! its own).  Taken before any previous piece is linked: a piece
		//! linked as one of the same state hands its slots on once it is
		//! done, and one found to close only afterwards never combines.
		bool needsOwnReductionInfo(const DataAccess *dataAccess, Task *parent, TaskDataAccesses &parentAccessStructures,
			const DataAccessRegion &region)
		{
			const reduction_type_and_operator_index_t index = dataAccess->getReductionTypeAndOperatorIndex();
			bool allocates = false;
			bool seen = false;
			const ReductionInfo *common = nullptr;
			auto consider = [&](const DataAccess &previous) -> bool {
				if (previous.getReductionTypeAndOperatorIndex() != index) {
					allocates = true;
				} else if (!seen) {
					seen = true;
					common = previous.getReductionInfo();
				} else if (previous.getReductionInfo() != common) {
					allocates = true;
				}
				return !allocates;
			};

			parentAccessStructures._subaccessBottomMap.processIntersectingAndMissing(region,
				[&](TaskDataAccesses::subaccess_bottom_map_t::iterator bottomMapPosition) -> bool {
					const DataAccessRegion subregion = region.intersect(bottomMapPosition->getAccessRegion());
					const DataAccessLink target = bottomMapPosition->_link;
					assert(target._task != nullptr);
					TaskDataAccesses &targetAccessStructures = target._task->getDataAccesses();
					if (target._task != parent)
						targetAccessStructures._lock.lock();
					switch (target._objectType) {
						case access_type:
							targetAccessStructures._accesses.processIntersecting(subregion,
								[&](TaskDataAccesses::accesses_t::iterator position) -> bool { return consider(*position); });
							break;
						case fragment_type:
							targetAccessStructures._accessFragments.processIntersecting(subregion,
								[&](TaskDataAccesses::access_fragments_t::iterator position) -> bool { return consider(*position); });
							break;
						case taskwait_type:
						case top_level_sink_type:
							targetAccessStructures._taskwaitFragments.processIntersecting(subregion,
								[&](TaskDataAccesses::taskwait_fragments_t::iterator position) -> bool { return consider(*position); });
							break;
					}
					if (target._task != parent)
						targetAccessStructures._lock.unlock();
					return !allocates;
				},
				[&](DataAccessRegion missingRegion) -> bool {
					// An initial fragment of a parent access takes its kind and
					// state.
					parentAccessStructures._accesses.processIntersectingAndMissing(missingRegion,
						[&](TaskDataAccesses::accesses_t::iterator position) -> bool { return consider(*position); },
						[&](DataAccessRegion) -> bool {
							allocates = true;
							return false;
						});
					return !allocates;
				});
			return allocates;
		}

		void replaceMatchingInBottomMapLinkAndPropagate(
			const DataAccessLink &next, TaskDataAccesses &accessStructures, DataAccess *dataAccess,
			Task *parent, TaskDataAccesses &parentAccessStructures, CPUDependencyData &hpDependencyData)
		{
			assert(dataAccess != nullptr);
			assert(parent != nullptr);
			assert(next._task != nullptr);
			assert(!accessStructures.hasBeenDeleted());
			assert(!parentAccessStructures.hasBeenDeleted());

			const DataAccessRegion region = dataAccess->getAccessRegion();
			Task *task = next._task;

			// Decided before anything is linked, and before the access is
			// split, so that every piece shares the state and every previous
			// piece of another state closes inside its own status change.
			const bool isReduction = (dataAccess->getType() == REDUCTION_ACCESS_TYPE);
			const bool hasAllocatedReductionInfo = isReduction
				&& needsOwnReductionInfo(dataAccess, parent, parentAccessStructures, region);
			if (hasAllocatedReductionInfo)
				allocateReductionInfoWithStatusChange(dataAccess, accessStructures, task, hpDependencyData);

			bool local = false;
			[[maybe_unused]] bool lastWasLocal = false;
			bool first = true;

			DataAccessType parentAccessType = NO_ACCESS_TYPE;
			reduction_type_and_operator_index_t parentReductionTypeAndOperatorIndex = no_reduction_type_and_operator;

			auto nestingCheck = [&]() {
				if (!first) {
					assert((local == lastWasLocal) && "This fails with wrongly nested regions");
				}
				first = false;
				lastWasLocal = local;
			};

			BottomMapEntry *kept = nullptr;
			foreachBottomMapMatchPossiblyCreatingInitialFragmentsAndMissingRegion(
				parent, parentAccessStructures, region, &kept,
				[&](DataAccess *previous, const BottomMapEntryContents &bottomMapEntryContents) -> bool {
					assert(previous != nullptr);
					assert(previous->isReachable());
					assert(!previous->hasBeenDiscounted());
					assert(!previous->hasNext());

					Task *previousTask = previous->getOriginator();
					assert(previousTask != nullptr);

					parentAccessType = bottomMapEntryContents._accessType;
					parentReductionTypeAndOperatorIndex = bottomMapEntryContents._reductionTypeAndOperatorIndex;
					local = (bottomMapEntryContents._accessType == NO_ACCESS_TYPE);

					nestingCheck();

					TaskDataAccesses &previousAccessStructures = previousTask->getDataAccesses();
					assert(!previousAccessStructures.hasBeenDeleted());
					assert(previous->getAccessRegion().fullyContainedIn(region));

					DataAccessStatusEffects initialStatus(previous);
					// A previous sum of the same kind goes on in the access unless
					// the access starts a state of its own.
					if ((previous->getType() == REDUCTION_ACCESS_TYPE)
						&& ((previous->getReductionTypeAndOperatorIndex() != dataAccess->getReductionTypeAndOperatorIndex())
							|| hasAllocatedReductionInfo))
						previous->setClosesReduction();
					setSuccessor(previous, next);
					previous->unsetInBottomMap();
					DataAccessStatusEffects updatedStatus(previous);

					handleDataAccessStatusChanges(initialStatus, updatedStatus, previous, previousAccessStructures, previousTask, hpDependencyData);
					return true;
				},
				[&](DataAccessRegion missingRegion) -> bool {
					assert(!parentAccessStructures._accesses.contains(missingRegion));

					local = true;
					nestingCheck();

					accessStructures._accesses.processIntersecting(missingRegion,
						[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
							DataAccess *targetAccess = &(*position);
							assert(!targetAccess->hasBeenDiscounted());

							assert(!isReduction || hasAllocatedReductionInfo);

							if (!targetAccess->getAccessRegion().fullyContainedIn(missingRegion))
								targetAccess = fragmentAccess(targetAccess, missingRegion, accessStructures);

							DataAccessStatusEffects initialStatus(targetAccess);
							if (!targetAccess->getOriginator()->isRemote()) {
								targetAccess->setReadSatisfied(Directory::getDirectoryMemoryPlace());
								targetAccess->setWriteSatisfied();
							}
							targetAccess->setConcurrentSatisfied();
							targetAccess->setCommutativeSatisfied();
							targetAccess->setReceivedReductionInfo();
							targetAccess->setTopmost();
							targetAccess->setTopLevel();
							DataAccessStatusEffects updatedStatus(targetAccess);

							handleDataAccessStatusChanges(initialStatus, updatedStatus, targetAccess, accessStructures, task, hpDependencyData);
							return true;
						});
					return true;
				});

			if (kept != nullptr) {
				assert(kept->getAccessRegion() == region);
				kept->_link = next;
				kept->_accessType = parentAccessType;
				kept->_reductionTypeAndOperatorIndex = parentReductionTypeAndOperatorIndex;
				return;
			}
			BottomMapEntry *bottomMapEntry = ObjectAllocator<BottomMapEntry>::newObject(region, next, parentAccessType, parentReductionTypeAndOperatorIndex);
			parentAccessStructures._subaccessBottomMap.insert(*bottomMapEntry);
		}

		void linkTaskAccesses(CPUDependencyData &hpDependencyData, Task *task)
		{
			assert(task != nullptr);
			TaskDataAccesses &accessStructures = task->getDataAccesses();
			assert(!accessStructures.hasBeenDeleted());

			if (accessStructures._accesses.empty())
				return;

			Task *parent = task->getParent();
			assert(parent != nullptr);
			TaskDataAccesses &parentAccessStructures = parent->getDataAccesses();
			assert(!parentAccessStructures.hasBeenDeleted());

			parentAccessStructures._lock.lock();
			accessStructures._lock.lock();

			accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccess *dataAccess = &(*position);
				assert(!dataAccess->hasBeenDiscounted());

				DataAccessStatusEffects initialStatus(dataAccess);
				dataAccess->setNewInstrumentationId(task->getInstrumentationTaskId());
				dataAccess->setInBottomMap();
				dataAccess->setRegistered();
				dataAccess->setReachable();
				DataAccessStatusEffects updatedStatus(dataAccess);

				handleDataAccessStatusChanges(initialStatus, updatedStatus, dataAccess, accessStructures, task, hpDependencyData);

				replaceMatchingInBottomMapLinkAndPropagate(DataAccessLink(task, access_type), accessStructures,
					dataAccess, parent, parentAccessStructures, hpDependencyData);
				return true;
			});

			accessStructures._lock.unlock();
			parentAccessStructures._lock.unlock();
		}
	}

	bool registerTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData)
	{
		assert(task != nullptr);
		assert(computePlace != nullptr);

		Instrument::enterRegisterTaskDataAcesses();

		task->registerDependencies(false);

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		bool ready = true;

		if (!accessStructures._accesses.empty()) {
			// Two units of our own keep the count above zero while linking and
			// draining, so that only one party ever sees it reach zero: this
			// call below, or whoever satisfies the last access afterwards.
			task->increasePredecessors(2);

			[[maybe_unused]] bool claimed = hpDependencyData.claim();
			assert(claimed);

			linkTaskAccesses(hpDependencyData, task);
			processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(hpDependencyData, computePlace, true);

			[[maybe_unused]] bool released = hpDependencyData.release();
			assert(released);

			// The task may be visible to the scheduler from here on when this
			// is not the last unit.
			ready = task->decreasePredecessors(2);

			// Read under the lock: once linked, an update from a predecessor may
			// split one of the task's objects on another thread, which adds the
			// new piece's bytes.  Whether the count is zero never changes.
			bool commutative = false;
			if (ready) {
				accessStructures._lock.lock();
				commutative = (accessStructures._totalCommutativeBytes != 0);
				accessStructures._lock.unlock();
			}
			if (commutative) {
				assert(hpDependencyData._satisfiedOriginators.empty());
				assert(hpDependencyData._satisfiedCommutativeOriginators.empty());

				hpDependencyData._satisfiedCommutativeOriginators.push_back(task);
				processSatisfiedCommutativeOriginators(hpDependencyData);

				if (!hpDependencyData._satisfiedOriginators.empty()) {
					assert(hpDependencyData._satisfiedOriginators.front() == task);
					assert(hpDependencyData._satisfiedOriginators.size() == 1);
					hpDependencyData._satisfiedOriginators.clear();
				} else {
					ready = false;
				}
			}
		}

		Instrument::exitRegisterTaskDataAcesses();
		return ready;
	}

	// Handing a parent access's children to its successor.

	namespace {
		template <typename ProcessorType, typename BottomMapEntryProcessorType>
		void foreachBottomMapMatch(const DataAccessRegion &region, TaskDataAccesses &accessStructures, Task *task,
			ProcessorType processor, BottomMapEntryProcessorType bottomMapEntryProcessor)
		{
			assert(!accessStructures.hasBeenDeleted());

			accessStructures._subaccessBottomMap.processIntersecting(region,
				[&](TaskDataAccesses::subaccess_bottom_map_t::iterator bottomMapPosition) -> bool {
					BottomMapEntry *bottomMapEntry = &(*bottomMapPosition);
					const DataAccessLink target = bottomMapEntry->_link;
					assert(target._task != nullptr);
					const DataAccessRegion subregion = region.intersect(bottomMapEntry->getAccessRegion());

					if (target._task == task) {
						assert((target._objectType == fragment_type) || (target._objectType == taskwait_type)
							|| (target._objectType == top_level_sink_type));
						followLink(target, subregion, [&](DataAccess *previous) -> bool {
							assert(previous->isReachable());
							assert(previous->isInBottomMap());
							processor(previous, accessStructures, task);
							return true;
						});
					} else {
						TaskDataAccesses &subtaskAccessStructures = target._task->getDataAccesses();
						subtaskAccessStructures._lock.lock();
						followLink(target, subregion, [&](DataAccess *previous) -> bool {
							assert(previous->isReachable());
							assert(previous->isInBottomMap());
							processor(previous, subtaskAccessStructures, target._task);
							return true;
						});
						subtaskAccessStructures._lock.unlock();
					}

					bottomMapEntryProcessor(bottomMapEntry);
					return true;
				});
		}
	}

	void processBottomMapUpdate(BottomMapUpdateOperation &operation, TaskDataAccesses &accessStructures, Task *task, CPUDependencyData &hpDependencyData)
	{
		assert(task != nullptr);
		assert(!operation.empty());
		assert(!operation._region.empty());
		assert(!accessStructures.hasBeenDeleted());
		assert(operation._linkBottomMapAccessesToNext);

		const DataAccessType parentType = operation._parentAccessType;

		foreachBottomMapMatch(operation._region, accessStructures, task,
			[&](DataAccess *access, TaskDataAccesses &currentAccessStructures, Task *currentTask) {
				FatalErrorHandler::failIf(
					((parentType == CONCURRENT_ACCESS_TYPE) || (parentType == COMMUTATIVE_ACCESS_TYPE))
						&& (access->getType() == REDUCTION_ACCESS_TYPE),
					"Task '", taskLabel(access->getOriginator()), "' declares a reduction within a region registered as ",
					(parentType == CONCURRENT_ACCESS_TYPE) ? "concurrent" : "commutative",
					" by task '", taskLabel(task), "' without a taskwait");

				DataAccessStatusEffects initialStatus(access);

				if (operation._inhibitReadSatisfiabilityPropagation)
					access->unsetCanPropagateReadSatisfiability();
				if (operation._inhibitConcurrentSatisfiabilityPropagation)
					access->unsetCanPropagateConcurrentSatisfiability();
				if (operation._inhibitCommutativeSatisfiabilityPropagation)
					access->unsetCanPropagateCommutativeSatisfiability();
				if (operation._inhibitReductionInfoPropagation)
					access->unsetCanPropagateReductionInfo();

				if (operation._setCloseReduction) {
					FatalErrorHandler::failIf(
						(parentType == REDUCTION_ACCESS_TYPE) && (access->getType() != REDUCTION_ACCESS_TYPE),
						"Task '", taskLabel(access->getOriginator()),
						"' declares a non-reduction access within a region registered as reduction by task '",
						taskLabel(task), "'");
					if (access->getType() == REDUCTION_ACCESS_TYPE)
						access->setClosesReduction();
				}

				assert(!access->hasNext());
				setSuccessor(access, operation._next);

				DataAccessStatusEffects updatedStatus(access);
				handleDataAccessStatusChanges(initialStatus, updatedStatus, access, currentAccessStructures, currentTask, hpDependencyData);
			},
			[](BottomMapEntry *) {});
	}
}
