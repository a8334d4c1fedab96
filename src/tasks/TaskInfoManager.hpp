#ifndef KORDO_TASK_INFO_MANAGER_HPP
#define KORDO_TASK_INFO_MANAGER_HPP

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "TaskInfoData.hpp"
#include "kordo/task-info-registration.h"
#include "lowlevel/SpinLock.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

// The registry of task types, keyed by the address of their records.
//
// One spin lock guards the map, the numbering of unlabeled types and, so
// that registration is safe from any thread, the device-function tables of
// the FPGA layer too.  Entries are never removed, so the TaskInfoData a
// record points to stays valid until process exit.  The map and lock are
// function-local statics: a program may register from a load-time
// constructor that runs before this file's own static objects are built.
class TaskInfoManager {
public:
	typedef std::map<
		kordo_task_info_t *, TaskInfoData, std::less<kordo_task_info_t *>,
		TemplateAllocator<std::pair<kordo_task_info_t *const, TaskInfoData>>
	> task_info_map_t;

	//! Registers taskInfo (again: no change) and returns its data.  Any
	//! thread, any time.  Asserts a record with an implementation and a
	//! declaration source, and a device function name for FPGA types.
	static TaskInfoData &registerTaskInfo(kordo_task_info_t *taskInfo);

	//! Validation hook for device task types; accepts every record.
	static inline void checkDeviceTaskInfo(const kordo_task_info_t *)
	{
	}

	//! Calls function(taskInfo, taskInfoData) for every registered type in
	//! ascending order of record address, holding the registry's lock: the
	//! function must not register task types.
	template <typename F>
	static void processAllTaskInfos(F function)
	{
		std::lock_guard<SpinLock> guard(getLock());
		for (auto &entry : getTaskInfos())
			function(entry.first, entry.second);
	}

	//! The registry's lock; readers of the FPGA layer's device-function
	//! tables take it too, since registration writes them under it.
	static SpinLock &getLock();

private:
	static task_info_map_t &getTaskInfos();
};

//! h = h * 33 + c over the bytes (modulo 2^32), then h + (h >> 5).
inline uint32_t simple_hash_str(const char *text)
{
	uint32_t h = 0;
	for (const unsigned char *c = (const unsigned char *) text; *c != '\0'; ++c)
		h = h * 33u + (uint32_t) *c;
	return h + (h >> 5);
}

#endif // KORDO_TASK_INFO_MANAGER_HPP
