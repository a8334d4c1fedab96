// Early release of part of a task's accesses, while the task still runs.

#include <cassert>

#include "DataAccessRegistrationInternals.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

namespace DataAccessRegistration {
	namespace {
		//! The weakness registration gives a declaration of that weakness in
		//! task: a final task (not a task-loop source) registers weak
		//! declarations strong, a task-loop source registers everything weak.
		//! A release names the weakness as declared, so it is compared after
		//! the same adjustment.
		bool registeredWeakness(const Task *task, bool declaredWeak)
		{
			if (task->isTaskloopSource())
				return true;
			return declaredWeak && !task->isFinal();
		}
	}

	void releaseAccessRegion(Task *task, DataAccessRegion region, DataAccessType accessType, bool weak,
		ComputePlace *computePlace, CPUDependencyData &hpDependencyData, const MemoryPlace *location)
	{
		assert(task != nullptr);
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		[[maybe_unused]] bool claimed = hpDependencyData.claim();
		assert(claimed);

		[[maybe_unused]] const bool registeredWeak = registeredWeakness(task, weak);

		accessStructures._lock.lock();
		accessStructures._accesses.processIntersecting(region,
			[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccess *dataAccess = &(*position);
				assert(dataAccess->isWeak() == registeredWeak);

				FatalErrorHandler::failIf(dataAccess->getType() != accessType,
					"The 'release' construct does not currently support the type downgrade of dependencies; ",
					"the dependency type specified at that construct must be its complete type");

				// Released before: the piece is complete, and it may be gone
				// from the graph already, so it is not cut again.
				if (dataAccess->complete())
					return true;

				const MemoryPlace *releaseLocation = location;
				if ((releaseLocation == nullptr) && !dataAccess->isWeak()) {
					assert(task->hasMemoryPlace());
					releaseLocation = task->getMemoryPlace();
				}

				dataAccess = fragmentAccess(dataAccess, region, accessStructures);
				finalizeAccess(task, dataAccess, dataAccess->getAccessRegion(), releaseLocation, hpDependencyData);
				return true;
			});
		accessStructures._lock.unlock();

		processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(hpDependencyData, computePlace, true);

		[[maybe_unused]] bool released = hpDependencyData.release();
		assert(released);
	}
}
