// Task end, taskwaits and top-level sinks.

#include <cassert>

#include <InstrumentDependencySubsystemEntryPoints.hpp>

#include "DataAccessRegistrationInternals.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"

namespace DataAccessRegistration {
	// Task end.

	namespace {
		template <typename ProcessorType>
		void applyToAccessAndFragments(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures, ProcessorType processor)
		{
			if (!dataAccess->getAccessRegion().fullyContainedIn(region))
				dataAccess = fragmentAccess(dataAccess, region, accessStructures);
			assert(dataAccess != nullptr);

			const bool hasSubaccesses = dataAccess->hasSubaccesses();
			const DataAccessRegion finalRegion = dataAccess->getAccessRegion();

			if (processor(dataAccess) && hasSubaccesses) {
				accessStructures._accessFragments.processIntersecting(finalRegion,
					[&](TaskDataAccesses::access_fragments_t::iterator position) -> bool {
						DataAccess *fragment = &(*position);
						assert(!fragment->hasBeenDiscounted());
						if (!fragment->getAccessRegion().fullyContainedIn(finalRegion))
							fragment = fragmentAccess(fragment, finalRegion, accessStructures);
						processor(fragment);
						return true;
					});
			}
		}
	}

	void finalizeAccess(Task *finishedTask, DataAccess *dataAccess, DataAccessRegion region, const MemoryPlace *location, CPUDependencyData &hpDependencyData)
	{
		assert(finishedTask != nullptr);
		assert(dataAccess != nullptr);
		assert(dataAccess->getOriginator() == finishedTask);
		assert(!region.empty());

		// Released early: the piece is complete already.
		if (dataAccess->complete())
			return;

		assert(!dataAccess->hasBeenDiscounted());

		TaskDataAccesses &accessStructures = finishedTask->getDataAccesses();
		applyToAccessAndFragments(dataAccess, region, accessStructures,
			[&](DataAccess *accessOrFragment) -> bool {
				assert(!accessOrFragment->complete());
				assert(accessOrFragment->getOriginator() == finishedTask);

				DataAccessStatusEffects initialStatus(accessOrFragment);
				accessOrFragment->setComplete();
				if (location != nullptr)
					accessOrFragment->setLocation(location);
				DataAccessStatusEffects updatedStatus(accessOrFragment);

				handleDataAccessStatusChanges(initialStatus, updatedStatus, accessOrFragment, accessStructures, finishedTask, hpDependencyData);
				return true;
			});
	}

	void unregisterTaskDataAccesses(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData, MemoryPlace *location, bool fromBusyThread)
	{
		assert(task != nullptr);
		Instrument::enterUnregisterTaskDataAcesses();

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		// A task that declared no access and whose children declared none
		// has nothing to complete, and nobody can give it anything now: its
		// accesses were declared at its submission and its children's when
		// they were submitted, from its body, which has ended.  The scratch
		// record is empty, as whenever it is free.  The maps are read under
		// the lock all the same: a successor's registration on another
		// thread may be splitting one of the task's accesses meanwhile.
		accessStructures._lock.lock();
		if (accessStructures._accesses.empty() && accessStructures._subaccessBottomMap.empty()) {
			accessStructures._lock.unlock();
			assert(hpDependencyData.empty());
			Instrument::exitUnregisterTaskDataAcesses();
			return;
		}

		// A worker whose CPU has no memory place leaves the task without
		// one; its accesses then keep the locations they were satisfied at.
		if (location == nullptr)
			location = task->getMemoryPlace();

		[[maybe_unused]] bool claimed = hpDependencyData.claim();
		assert(claimed);

		createTopLevelSink(task, accessStructures, hpDependencyData);
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			DataAccess *dataAccess = &(*position);
			finalizeAccess(task, dataAccess, dataAccess->getAccessRegion(),
				dataAccess->isWeak() ? nullptr : location, hpDependencyData);
			return true;
		});
		accessStructures._lock.unlock();

		processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(hpDependencyData, computePlace, fromBusyThread);

		[[maybe_unused]] bool released = hpDependencyData.release();
		assert(released);

		Instrument::exitUnregisterTaskDataAcesses();
	}

	// Top-level sinks.

	namespace {
		//! Makes every object that link names over region the predecessor of
		//! task's object of kind successorKind, as the taskwait and the sink
		//! do.  Called with task's lock held; hands it over to the previous
		//! task's lock and back when the two differ, never holding both.
		template <typename ClosesReductionType>
		void linkPreviousToWaitingObject(Task *task, TaskDataAccesses &accessStructures, const DataAccessLink &previous,
			const DataAccessRegion &region, DataAccessObjectType successorKind, ClosesReductionType closesReduction,
			CPUDependencyData &hpDependencyData)
		{
			Task *previousTask = previous._task;
			assert(previousTask != nullptr);
			TaskDataAccesses &previousAccessStructures = previousTask->getDataAccesses();

			const bool handOver = (previousTask != task);
			if (handOver) {
				accessStructures._lock.unlock();
				previousAccessStructures._lock.lock();
			}

			followLink(previous, region, [&](DataAccess *previousAccess) -> bool {
				DataAccessStatusEffects initialStatus(previousAccess);
				if ((previousAccess->getType() == REDUCTION_ACCESS_TYPE) && closesReduction(previousAccess))
					previousAccess->setClosesReduction();
				setSuccessor(previousAccess, DataAccessLink(task, successorKind));
				previousAccess->unsetInBottomMap();
				DataAccessStatusEffects updatedStatus(previousAccess);

				handleDataAccessStatusChanges(initialStatus, updatedStatus, previousAccess, previousAccessStructures, previousTask, hpDependencyData);
				return true;
			});

			if (handOver) {
				previousAccessStructures._lock.unlock();
				if (_handOverWindowHook != nullptr)
					_handOverWindowHook(task);
				accessStructures._lock.lock();
			}
		}
	}

	void createTopLevelSink(Task *task, TaskDataAccesses &accessStructures, CPUDependencyData &hpDependencyData)
	{
		accessStructures._subaccessBottomMap.processAll([&](TaskDataAccesses::subaccess_bottom_map_t::iterator position) -> bool {
			BottomMapEntry *bottomMapEntry = &(*position);
			if (bottomMapEntry->_accessType != NO_ACCESS_TYPE)
				return true;

			const DataAccessLink previous = bottomMapEntry->_link;
			const DataAccessRegion region = bottomMapEntry->getAccessRegion();
			assert(bottomMapEntry->_reductionTypeAndOperatorIndex == no_reduction_type_and_operator);

			DataAccess *topLevelSink = createAccess(task, top_level_sink_type, NO_ACCESS_TYPE, false, region,
				no_reduction_type_and_operator, -1);
			DataAccessStatusEffects initialStatus(topLevelSink);
			topLevelSink->setNewInstrumentationId(task->getInstrumentationTaskId());
			topLevelSink->setInBottomMap();
			topLevelSink->setRegistered();
			topLevelSink->setComplete();
			topLevelSink->setReachable();
			accessStructures._taskwaitFragments.insert(*topLevelSink);

			bottomMapEntry->_link = DataAccessLink(task, top_level_sink_type);

			DataAccessStatusEffects updatedStatus(topLevelSink);
			handleDataAccessStatusChanges(initialStatus, updatedStatus, topLevelSink, accessStructures, task, hpDependencyData);

			linkPreviousToWaitingObject(task, accessStructures, previous, region, top_level_sink_type,
				[](const DataAccess *) { return true; }, hpDependencyData);
			return true;
		});
	}

	// Taskwaits.

	namespace {
		void createTaskwait(Task *task, TaskDataAccesses &accessStructures, ComputePlace *computePlace, CPUDependencyData &hpDependencyData)
		{
			if (accessStructures._subaccessBottomMap.empty())
				return;

			task->increaseBlockingCount();
			assert(accessStructures._taskwaitFragments.empty());

			// One unit of our own on the live count for the whole walk: a
			// fragment made earlier can become removable in a hand-over window
			// (another thread completes its predecessor meanwhile), and the
			// count must not touch zero, and lower the wake-up countdown, until
			// every fragment exists.
			accessStructures._liveTaskwaitFragmentCount++;

			accessStructures._subaccessBottomMap.processAll([&](TaskDataAccesses::subaccess_bottom_map_t::iterator position) -> bool {
				BottomMapEntry *bottomMapEntry = &(*position);

				const DataAccessLink previous = bottomMapEntry->_link;
				const DataAccessRegion region = bottomMapEntry->getAccessRegion();
				const DataAccessType accessType = bottomMapEntry->_accessType;
				const reduction_type_and_operator_index_t reductionTypeAndOperatorIndex = bottomMapEntry->_reductionTypeAndOperatorIndex;

				DataAccess *taskwaitFragment = createAccess(task, taskwait_type, accessType, false, region,
					reductionTypeAndOperatorIndex, -1);
				DataAccessStatusEffects initialStatus(taskwaitFragment);
				taskwaitFragment->setNewInstrumentationId(task->getInstrumentationTaskId());
				taskwaitFragment->setInBottomMap();
				taskwaitFragment->setRegistered();
				if (computePlace != nullptr)
					taskwaitFragment->setOutputLocation(computePlace->getMemoryPlace(0));
				else
					taskwaitFragment->setComplete();
				taskwaitFragment->setReachable();
				// The bottom map is walked in ascending order into an empty
				// map: each fragment goes last, without a search from the root.
				accessStructures._taskwaitFragments.insert(accessStructures._taskwaitFragments.end(), *taskwaitFragment);

				bottomMapEntry->_link = DataAccessLink(task, taskwait_type);

				DataAccessStatusEffects updatedStatus(taskwaitFragment);
				handleDataAccessStatusChanges(initialStatus, updatedStatus, taskwaitFragment, accessStructures, task, hpDependencyData);

				linkPreviousToWaitingObject(task, accessStructures, previous, region, taskwait_type,
					[&](const DataAccess *previousAccess) {
						return previousAccess->getReductionTypeAndOperatorIndex() != reductionTypeAndOperatorIndex;
					},
					hpDependencyData);
				return true;
			});

			assert(accessStructures._liveTaskwaitFragmentCount > 0);
			accessStructures._liveTaskwaitFragmentCount--;
			if ((accessStructures._liveTaskwaitFragmentCount == 0) && task->decreaseBlockingCount()) {
				if (task->mustDelayRelease() && task->hasFinished())
					hpDependencyData._delayedReleaseTasks.push_back(task);
				else
					hpDependencyData._satisfiedOriginators.push_back(task);
			}
		}

		void finalizeFragments(Task *task, TaskDataAccesses &accessStructures, CPUDependencyData &hpDependencyData)
		{
			assert(task != nullptr);
			assert(!accessStructures.hasBeenDeleted());

			accessStructures._accessFragments.processAll([&](TaskDataAccesses::access_fragments_t::iterator position) -> bool {
				DataAccess *fragment = &(*position);
				assert(!fragment->hasBeenDiscounted());
				if (!fragment->complete()) {
					DataAccessStatusEffects initialStatus(fragment);
					fragment->setComplete();
					DataAccessStatusEffects updatedStatus(fragment);
					handleDataAccessStatusChanges(initialStatus, updatedStatus, fragment, accessStructures, task, hpDependencyData);
				}
				return true;
			});
		}
	}

	void handleEnterTaskwait(Task *task, ComputePlace *computePlace, CPUDependencyData &hpDependencyData)
	{
		assert(task != nullptr);
		[[maybe_unused]] bool claimed = hpDependencyData.claim();
		assert(claimed);

		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		accessStructures._lock.lock();
		createTaskwait(task, accessStructures, computePlace, hpDependencyData);
		finalizeFragments(task, accessStructures, hpDependencyData);
		accessStructures._lock.unlock();

		processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(hpDependencyData, computePlace, true);

		[[maybe_unused]] bool released = hpDependencyData.release();
		assert(released);
	}

	namespace {
		//! Completes the taskwait fragments of task over regions, under one
		//! lock, then drains once.
		void releaseTaskwaitFragments(Task *task, const DataAccessRegion *regions, size_t count, ComputePlace *computePlace,
			CPUDependencyData &hpDependencyData)
		{
			assert(task != nullptr);
			TaskDataAccesses &accessStructures = task->getDataAccesses();
			assert(!accessStructures.hasBeenDeleted());

			[[maybe_unused]] bool claimed = hpDependencyData.claim();
			assert(claimed);

			accessStructures._lock.lock();
			for (size_t i = 0; i < count; i++) {
				accessStructures._taskwaitFragments.processIntersecting(regions[i],
					[&](TaskDataAccesses::taskwait_fragments_t::iterator position) -> bool {
						DataAccess *taskwaitFragment = &(*position);
						DataAccessStatusEffects initialStatus(taskwaitFragment);
						taskwaitFragment->setComplete();
						DataAccessStatusEffects updatedStatus(taskwaitFragment);
						handleDataAccessStatusChanges(initialStatus, updatedStatus, taskwaitFragment, accessStructures, task, hpDependencyData);
						return true;
					});
			}
			accessStructures._lock.unlock();

			processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(hpDependencyData, computePlace, true);

			[[maybe_unused]] bool released = hpDependencyData.release();
			assert(released);
		}

		//! Regions of one task whose data is home, released together: a
		//! taskwait over many regions makes a fragment for each, and each
		//! would otherwise pay a scratch record, its claim, the task's lock
		//! and a drain of its own (and, through the directory, a release
		//! callback on the heap).  The task stays blocked while any of them
		//! is held here: none of their fragments is removable before it is
		//! released.
		class TaskwaitReleaseBatch {
			static constexpr size_t CAPACITY = 32;

			ComputePlace *_computePlace;
			Task *_task;
			size_t _count;
			DataAccessRegion _regions[CAPACITY];

		public:
			TaskwaitReleaseBatch(ComputePlace *computePlace) :
				_computePlace(computePlace), _task(nullptr), _count(0)
			{
			}

			~TaskwaitReleaseBatch()
			{
				assert(_count == 0);
			}

			void add(Task *task, const DataAccessRegion &region)
			{
				if ((_count == CAPACITY) || ((_count > 0) && (task != _task)))
					flush();
				_task = task;
				_regions[_count++] = region;
			}

			void flush()
			{
				if (_count == 0)
					return;
				CPUDependencyData localDependencyData;
				releaseTaskwaitFragments(_task, _regions, _count, _computePlace, localDependencyData);
				_count = 0;
			}
		};
	}

	void handleCompletedTaskwaits(CPUDependencyData::satisfied_taskwait_accesses_t &completedTaskwaits, ComputePlace *computePlace)
	{
		if (completedTaskwaits.empty())
			return;

		DeviceDirectory *directory = DeviceDirectoryInstance::instance;
		const bool useDirectory = DeviceDirectoryInstance::useDirectory && (directory != nullptr);
		TaskwaitReleaseBatch batch(computePlace);

		for (DataAccess *taskwaitFragment : completedTaskwaits) {
			assert(taskwaitFragment->getObjectType() == taskwait_type);
			Task *task = taskwaitFragment->getOriginator();
			const DataAccessRegion region = taskwaitFragment->getAccessRegion();

			if (!useDirectory || directory->releasesAtOnce(region)) {
				batch.add(task, region);
			} else {
				// Released in queue order: a release through the directory
				// may run before taskwait returns.
				batch.flush();
				// The region's data comes home first.  The release runs on the
				// calling thread when nothing has to move, otherwise later on
				// whichever thread services the directory's taskwait stream:
				// it takes that thread's compute place, a hint only.
				directory->taskwait(region, [task, region]() {
					WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
					ComputePlace *releasePlace = (currentThread != nullptr) ? currentThread->getComputePlace() : nullptr;
					CPUDependencyData localDependencyData;
					releaseTaskwaitFragment(task, region, releasePlace, localDependencyData);
				});
			}
		}
		batch.flush();
		completedTaskwaits.clear();
	}

	void releaseTaskwaitFragment(Task *task, DataAccessRegion region, ComputePlace *computePlace, CPUDependencyData &hpDependencyData)
	{
		releaseTaskwaitFragments(task, &region, 1, computePlace, hpDependencyData);
	}

	void removeBottomMapTaskwaitOrTopLevelSink(DataAccess *access, TaskDataAccesses &accessStructures, [[maybe_unused]] Task *task)
	{
		assert(access != nullptr);
		assert(task != nullptr);
		assert(access->getOriginator() == task);
		assert((access->getObjectType() == taskwait_type) || (access->getObjectType() == top_level_sink_type));

		const DataAccessRegion region = access->getAccessRegion();

		accessStructures._subaccessBottomMap.processIntersecting(region,
			[&](TaskDataAccesses::subaccess_bottom_map_t::iterator position) -> bool {
				BottomMapEntry *bottomMapEntry = &(*position);
				assert(region.fullyContainedIn(bottomMapEntry->getAccessRegion()));
				assert(bottomMapEntry->_link._task == task);
				assert(bottomMapEntry->_link._objectType == access->getObjectType());

				if (bottomMapEntry->getAccessRegion() == region) {
					accessStructures._subaccessBottomMap.erase(*bottomMapEntry);
					ObjectAllocator<BottomMapEntry>::deleteObject(bottomMapEntry);
				} else {
					fragmentBottomMapEntry(bottomMapEntry, region, accessStructures, true);
				}
				return true;
			});

		accessStructures._accesses.processIntersecting(region,
			[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccess *dataAccess = &(*position);
				assert(!dataAccess->hasBeenDiscounted());
				dataAccess = fragmentAccess(dataAccess, region, accessStructures);
				dataAccess->setLocation(access->getLocation());
				return true;
			});

		accessStructures._taskwaitFragments.erase(access);
		ObjectAllocator<DataAccess>::deleteObject(access);
	}

	void handleExitTaskwait(Task *task, ComputePlace *, CPUDependencyData &)
	{
		assert(task != nullptr);
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		accessStructures._lock.lock();

		if (!accessStructures._accesses.empty()) {
			accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccess *dataAccess = &(*position);
				assert(!dataAccess->hasBeenDiscounted());
				if (dataAccess->hasSubaccesses())
					dataAccess->unsetHasSubaccesses();
				return true;
			});

			accessStructures._accessFragments.deleteAll([](DataAccess *fragment) {
				ObjectAllocator<DataAccess>::deleteObject(fragment);
			});

			accessStructures._taskwaitFragments.deleteAll([](DataAccess *taskwaitFragment) {
				assert(DataAccessStatusEffects(taskwaitFragment).has(DataAccessStatusEffects::IS_REMOVABLE));
				ObjectAllocator<DataAccess>::deleteObject(taskwaitFragment);
			});
		}

		accessStructures._subaccessBottomMap.deleteAll([&]([[maybe_unused]] BottomMapEntry *bottomMapEntry) {
			assert(bottomMapEntry->_link._task == task);
			assert((bottomMapEntry->_link._objectType == taskwait_type) || (bottomMapEntry->_link._objectType == top_level_sink_type));
			ObjectAllocator<BottomMapEntry>::deleteObject(bottomMapEntry);
		});

		assert(accessStructures._subaccessBottomMap.empty());
		accessStructures._lock.unlock();
	}
}
