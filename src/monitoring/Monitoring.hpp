#ifndef KORDO_MONITORING_HPP
#define KORDO_MONITORING_HPP

#include <cassert>
#include <cstddef>

#include "kordo/task-info-registration.h"

class TaskStatistics;
class TasktypeStatistics;

// Stand-in until monitoring lands: monitoring is off, so tasks carry no
// statistics area and task types no per-type statistics.
class Monitoring {
public:
	static inline void preinitialize()
	{
	}

	static inline void initialize()
	{
	}

	static inline void shutdown()
	{
	}

	//! Bytes of the statistics area of each task; the same at creation and
	//! disposal.
	static constexpr size_t getAllocationSize()
	{
		return 0;
	}

	//! Called after every task-type registration.
	static inline void registerTasktype(kordo_task_info_t *taskInfo)
	{
		assert(taskInfo != nullptr);
		assert(taskInfo->implementations != nullptr);
		(void) taskInfo;
	}
};

#endif // KORDO_MONITORING_HPP
