#include <InstrumentTaskStatus.hpp>

#include "InstrumentVerbose.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		inline void statusChange(task_id_t taskId, char const *status, InstrumentationContext const &context)
		{
			logIf(_verboseTaskStatus, context, [&](std::ostream &os) {
				os << " <-> TaskStatusChange " << (long int) taskId << " to:" << status;
			});
		}

		//! By task_blocking_reason_t.
		inline char const *reasonWord(task_blocking_reason_t reason)
		{
			switch (reason) {
				case in_taskwait_blocking_reason:
					return "taskwait";
				case in_mutex_blocking_reason:
					return "mutex";
				default:
					return "unknown";
			}
		}
	}

	template <>
	void taskIsPending<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		statusChange(taskId, "pending", context);
	}

	template <>
	void taskIsReady<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		statusChange(taskId, "ready", context);
	}

	template <>
	void taskIsExecuting<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		statusChange(taskId, "executing", context);
	}

	template <>
	void taskIsBlocked<Backend>(task_id_t taskId, task_blocking_reason_t reason, InstrumentationContext const &context)
	{
		logIf(_verboseTaskStatus, context, [&](std::ostream &os) {
			os << " <-> TaskStatusChange " << (long int) taskId << " to:blocked" << " reason:" << reasonWord(reason);
		});
	}

	template <>
	void taskIsZombie<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		statusChange(taskId, "zombie", context);
	}

	template <>
	void taskIsBeingDeleted<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		statusChange(taskId, "destroyed", context);
	}

	template <>
	void taskHasNewPriority<Backend>(task_id_t taskId, long int priority, InstrumentationContext const &context)
	{
		logIf(_verboseTaskStatus, context, [&](std::ostream &os) {
			os << " <-> TaskPriorityChanged: " << (long int) taskId << " priority:" << priority;
		});
	}
}
