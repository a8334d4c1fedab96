#ifndef KORDO_INSTRUMENT_API_RUNTIME_TYPES_HPP
#define KORDO_INSTRUMENT_API_RUNTIME_TYPES_HPP

// Runtime types that hooks pass through without looking inside.  Declaring
// them here instead of including their headers keeps every back-end free of
// the subsystems that call it, so any runtime header can include a hook
// header without include cycles.  Every hook header brings every hook (see
// InstrumentHooks.hpp), so these declarations reach every source that calls
// one: declare only what a hook takes (a task is passed as its address).
//
// Classes that a hook conceptually takes by value (regions) are taken by
// constant reference instead: the type may be incomplete here, and for an
// inline hook the difference costs nothing.

#include "dependencies/DataAccessType.hpp"

class ComputePlace;
class MemoryPlace;
class ReductionInfo;
class UserMutex;
class DataAccessRegion;

// Tags of the public C interface's task-type and invocation records.
struct kordo_task_info_t;
struct kordo_task_invocation_info_t;

#endif // KORDO_INSTRUMENT_API_RUNTIME_TYPES_HPP
