#ifndef KORDO_DATA_ACCESS_REGISTRATION_INTERNALS_HPP
#define KORDO_DATA_ACCESS_REGISTRATION_INTERNALS_HPP

// Steps shared by the engine's source files; not an interface.

#include <cassert>

#include <InstrumentThreadInstrumentationContext.hpp>

#include "BottomMapEntry.hpp"
#include "DataAccess.hpp"
#include "DataAccessRegistration.hpp"
#include "DataAccessStatusEffects.hpp"
#include "TaskDataAccesses.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"
#include "tasks/Task.hpp"

namespace DataAccessRegistration {
	inline Instrument::InstrumentationContext instrumentationContext()
	{
		return Instrument::ThreadInstrumentationContext::getCurrent();
	}

	//! The fatal message of a registration call whose handler is null:
	//! compiled code passes on the handler register_depinfo received.
	constexpr const char nullHandlerMessage[] = "A dependency was declared with a null handler: "
		"the registration functions take the handler that register_depinfo receives";

	//! The label that names a task in fatal messages.
	inline const char *taskLabel(const Task *task)
	{
		const kordo_task_implementation_info_t &implementation = task->getTaskInfo()->implementations[0];
		return (implementation.task_type_label != nullptr) ? implementation.task_type_label : implementation.declaration_source;
	}

	//! Makes next the successor of access; next's task is alive here.
	inline void setSuccessor(DataAccess *access, const DataAccessLink &next)
	{
		assert(next._task != nullptr);
		access->setNext(next, next._task->getParent(), next._task->getInstrumentationTaskId());
	}

	DataAccess *fragmentAccessObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures);
	DataAccess *fragmentFragmentObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures);
	DataAccess *fragmentTaskwaitFragmentObject(DataAccess *dataAccess, const DataAccessRegion &region, TaskDataAccesses &accessStructures);

	void processBottomMapUpdate(BottomMapUpdateOperation &operation, TaskDataAccesses &accessStructures, Task *task, CPUDependencyData &hpDependencyData);

	void removeBottomMapTaskwaitOrTopLevelSink(DataAccess *access, TaskDataAccesses &accessStructures, Task *task);

	void createTopLevelSink(Task *task, TaskDataAccesses &accessStructures, CPUDependencyData &hpDependencyData);

	//! Calls processor(DataAccess *) for every object that link names over
	//! region, each cut to the region; the caller holds the lock of the
	//! link's task.  False when a processor returned false.  Mostly the
	//! object lies inside the region already: the split is called only
	//! when it does not.
	template <typename ProcessorType>
	inline bool followLink(const DataAccessLink &link, const DataAccessRegion &region, ProcessorType processor)
	{
		Task *task = link._task;
		assert(task != nullptr);
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		assert(!accessStructures.hasBeenDeleted());

		switch (link._objectType) {
			case access_type:
				return accessStructures._accesses.processIntersecting(region,
					[&](TaskDataAccesses::accesses_t::iterator position) -> bool {
						DataAccess *previous = &(*position);
						assert(!previous->hasBeenDiscounted());
						if (!previous->getAccessRegion().fullyContainedIn(region))
							previous = fragmentAccessObject(previous, region, accessStructures);
						return processor(previous);
					});
			case fragment_type:
				return accessStructures._accessFragments.processIntersecting(region,
					[&](TaskDataAccesses::access_fragments_t::iterator position) -> bool {
						DataAccess *previous = &(*position);
						assert(!previous->hasBeenDiscounted());
						if (!previous->getAccessRegion().fullyContainedIn(region))
							previous = fragmentFragmentObject(previous, region, accessStructures);
						return processor(previous);
					});
			case taskwait_type:
			case top_level_sink_type:
				return accessStructures._taskwaitFragments.processIntersecting(region,
					[&](TaskDataAccesses::taskwait_fragments_t::iterator position) -> bool {
						DataAccess *previous = &(*position);
						assert(!previous->hasBeenDiscounted());
						if (!previous->getAccessRegion().fullyContainedIn(region))
							previous = fragmentTaskwaitFragmentObject(previous, region, accessStructures);
						return processor(previous);
					});
		}
		assert(false && "unknown object type");
		return false;
	}
}

#endif // KORDO_DATA_ACCESS_REGISTRATION_INTERNALS_HPP
