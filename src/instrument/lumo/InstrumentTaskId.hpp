#ifndef KORDO_INSTRUMENT_LUMO_TASK_ID_HPP
#define KORDO_INSTRUMENT_LUMO_TASK_ID_HPP

#include <atomic>
#include <cstdint>

namespace Instrument {
	//! Identifies one task in the trace ("6Tc" and the task events carry
	//! it).  Ids come from one process-wide counter, from 1, so 0 is never
	//! a task's and stands for "no task".
	struct task_id_t {
		uint32_t _taskId;

		//! Process-wide: the id the next task gets.
		static inline std::atomic<uint32_t> _nextTaskId{1};

		//! No task.  (Not left indeterminate: default ids are copied into
		//! hooks, such as the if0 task of a plain taskwait.)
		task_id_t() :
			_taskId(0)
		{
		}

		explicit task_id_t(uint32_t taskId) :
			_taskId(taskId)
		{
		}

		//! Takes the next id, on any thread.  Relaxed: the ids need only be
		//! unique, and they increase in the order of the fetch-and-adds.
		uint32_t assignNewId()
		{
			_taskId = _nextTaskId.fetch_add(1, std::memory_order_relaxed);
			return _taskId;
		}

		operator uint32_t() const
		{
			return _taskId;
		}

		bool operator==(task_id_t const &other) const
		{
			return _taskId == other._taskId;
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_TASK_ID_HPP
