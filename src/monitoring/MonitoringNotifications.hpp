#ifndef KORDO_MONITORING_NOTIFICATIONS_HPP
#define KORDO_MONITORING_NOTIFICATIONS_HPP

#include <cassert>
#include <new>

#include "Monitoring.hpp"
#include "TaskMonitor.hpp"
#include "TaskStatistics.hpp"

// The out-of-line parts of the facade's task notifications, for any class
// of task that TaskMonitor accepts.  Monitoring.cpp instantiates them for
// the runtime's Task; a test that drives the facade with its own tasks
// includes this header.

template <typename T>
void Monitoring::taskCreatedWhenEnabled(T *task)
{
	assert(task != nullptr && "task != nullptr");
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");
	void *taskStatistics = task->getTaskStatistics();
	assert(taskStatistics != nullptr && "taskStatistics != nullptr");

	// The counter predictions follow the record in the same area.
	new (taskStatistics) TaskStatistics((char *) taskStatistics + sizeof(TaskStatistics));
	_taskMonitor->taskCreated(task, task->getParent());
}

template <typename T>
void Monitoring::taskChangedStatusWhenEnabled(T *task, monitoring_task_status_t status)
{
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");
	_taskMonitor->taskStarted(task, status);
}

template <typename T>
void Monitoring::taskCompletedUserCodeWhenEnabled(T *task)
{
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");
	_taskMonitor->taskCompletedUserCode(task);
}

template <typename T>
void Monitoring::taskFinishedWhenEnabled(T *task)
{
	assert(_taskMonitor != nullptr && "_taskMonitor != nullptr");
	_taskMonitor->taskFinished(task);
}

#endif // KORDO_MONITORING_NOTIFICATIONS_HPP
