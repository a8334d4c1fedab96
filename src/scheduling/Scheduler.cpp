#include "Scheduler.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"

std::atomic<bool> Scheduler::_servingTasks(false);
ConfigVariable<bool> Scheduler::_enablePriority("scheduler.priority");
std::mutex Scheduler::_lock;
std::deque<Task *> Scheduler::_readyTasks;

void Scheduler::addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint)
{
	assert(task != nullptr);
	TrackingPoints::enterAddReadyTask(task);

	// Written before the task is queued: the taker reads them after taking
	// it under the same lock.
	task->setComputePlace(computePlace);
	task->setSchedulingHint(hint);
	task->computeNUMAAffinity(computePlace);
	{
		std::lock_guard<std::mutex> guard(_lock);
		if (hint == UNBLOCKED_TASK_HINT)
			_readyTasks.push_front(task);
		else
			_readyTasks.push_back(task);
	}
	// From here on another thread may run the task.

	TrackingPoints::exitAddReadyTask();
}

Task *Scheduler::getReadyTask(ComputePlace *, WorkerThread *, bool)
{
	std::lock_guard<std::mutex> guard(_lock);
	if (_readyTasks.empty())
		return nullptr;
	Task *task = _readyTasks.front();
	_readyTasks.pop_front();
	return task;
}
