#ifndef KORDO_TASKTYPE_HPP
#define KORDO_TASKTYPE_HPP

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "TasktypeId.hpp"
#include "TasktypeStatistics.hpp"
#include "kordo/task-info-registration.h"
#include "lowlevel/SpinLock.hpp"

//! The registry of monitoring's task types: one TasktypeStatistics per key
//! (label, declaration source), shared by every task-information record of
//! that key.
//!
//! Entries are made once and never removed while the library is loaded, so
//! their addresses stay valid and types and tasks keep plain pointers to
//! them.  One spin lock guards the map and the numbering of types without a
//! label; it is taken before any type's own locks, never after.  The map,
//! the lock and the number are function-local statics: a program registers
//! its types from constructors that may run before this library's own
//! static objects are built.
class Tasktype {
public:
	typedef std::map<TasktypeId, TasktypeStatistics> task_type_map_t;

private:
	static task_type_map_t &getTasktypes();
	static SpinLock &getLock();

public:
	Tasktype() = delete;

	//! Gives the type of taskInfo, registered with the task-type registry
	//! just before, its statistics: the entry of its key, made when the key
	//! is new, stored in the type's TaskInfoData.  Registering a record
	//! again changes nothing.  The label is the one the task-type registry
	//! gave the type; an empty one (a spawned function started without a
	//! label) becomes "Unlabeled" and the next number of this registry,
	//! once per record.  Any thread, any time.
	static void registerTasktype(kordo_task_info_t *taskInfo);

	//! Calls function(label, declaration source, statistics) for every
	//! entry in key order, holding the registry's lock: the function may
	//! take the statistics' locks, but must not register task types.
	template <typename F>
	static void processAllTasktypes(F function)
	{
		std::lock_guard<SpinLock> guard(getLock());
		for (auto &entry : getTasktypes())
			function(entry.first.getTaskLabel(), entry.first.getTaskDeclarationSource(), entry.second);
	}
};

#endif // KORDO_TASKTYPE_HPP
