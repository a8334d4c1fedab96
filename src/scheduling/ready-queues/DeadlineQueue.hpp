#ifndef KORDO_DEADLINE_QUEUE_HPP
#define KORDO_DEADLINE_QUEUE_HPP

#include <cassert>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/ReadyQueue.hpp"
#include "support/Chrono.hpp"
#include "tasks/Task.hpp"

//! Tasks waiting for a time, released one per call once their deadline has
//! passed.  The clock is read only when the cached reading says the earliest
//! task is not due yet.  Set nodes of released tasks are kept and reused, so
//! a steady flow of timed waits allocates nothing.
class DeadlineQueue : public ReadyQueue {
public:
	//! Microseconds of the steady clock.
	typedef uint64_t (*clock_function_t)();

	//! Chrono::now in microseconds.
	static uint64_t steadyClock()
	{
		return Chrono::now<uint64_t>();
	}

private:
	//! Earliest deadline first; equal deadlines by task address.
	struct DeadlineCompare {
		inline bool operator()(const Task *a, const Task *b) const
		{
			const uint64_t da = a->getDeadline();
			const uint64_t db = b->getDeadline();
			return (da < db) || (da == db && a < b);
		}
	};

	typedef std::set<Task *, DeadlineCompare, TemplateAllocator<Task *>> deadline_set_t;
	typedef deadline_set_t::node_type node_t;

	deadline_set_t _deadlineTasks;

	//! Nodes of released tasks, reused by later inserts.
	std::vector<node_t, TemplateAllocator<node_t>> _spareNodes;

	//! The last clock reading.
	uint64_t _now;

	clock_function_t _clock;

public:
	//! clock: where readings come from (tests inject their own).
	DeadlineQueue(SchedulingPolicy policy, clock_function_t clock = &DeadlineQueue::steadyClock) :
		ReadyQueue(policy),
		_deadlineTasks(),
		_spareNodes(),
		_now(clock()),
		_clock(clock)
	{
	}

	~DeadlineQueue()
	{
		assert(_deadlineTasks.empty());
	}

	//! The task must carry a deadline and must not be queued already; the
	//! unblocked flag does not matter here.
	inline void addReadyTask(Task *task, bool) override
	{
		assert(task != nullptr);
		assert(task->hasDeadline());

		bool inserted;
		if (_spareNodes.empty()) {
			inserted = _deadlineTasks.insert(task).second;
		} else {
			node_t node = std::move(_spareNodes.back());
			_spareNodes.pop_back();
			node.value() = task;
			inserted = _deadlineTasks.insert(std::move(node)).inserted;
		}
		assert(inserted && "the task is already in the deadline queue");
		(void) inserted;
	}

	//! The earliest task when its deadline has passed, else null.  Looks at
	//! no other task.
	inline Task *getReadyTask(ComputePlace *) override
	{
		if (_deadlineTasks.empty())
			return nullptr;

		deadline_set_t::iterator it = _deadlineTasks.begin();
		Task *task = *it;
		assert(task != nullptr);

		const uint64_t deadline = task->getDeadline();
		if (_now < deadline) {
			_now = _clock();
			if (deadline >= _now)
				return nullptr;
		}

		_spareNodes.push_back(_deadlineTasks.extract(it));
		return task;
	}

	//! The tasks that are due, after a fresh clock reading.
	inline size_t getNumReadyTasks() override
	{
		if (_deadlineTasks.empty())
			return 0;

		_now = _clock();
		size_t due = 0;
		for (Task *task : _deadlineTasks) {
			if (task->getDeadline() > _now)
				break;
			++due;
		}
		return due;
	}
};

#endif // KORDO_DEADLINE_QUEUE_HPP
