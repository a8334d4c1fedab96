#ifndef KORDO_TASK_MONITOR_HPP
#define KORDO_TASK_MONITOR_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "MonitoredCounters.hpp"
#include "MonitoringSupport.hpp"
#include "TaskStatistics.hpp"
#include "TasktypeStatistics.hpp"
#include "support/Chrono.hpp"
#include "tasks/TaskInfoData.hpp"

//! Keeps each task's statistics record up to date through the facade's
//! notifications and, once a task and all its descendants have finished,
//! folds it into its type's statistics.
//!
//! The unit of prediction is the outermost predicted task: one with a time
//! prediction and no predicted ancestor.  Its type counts its cost from its
//! first state until it and its descendants are folded in, and its
//! descendants credit their executing time to it as they complete.  A task
//! without prediction or predicted ancestor counts as predictionless from
//! its first state until its code completes.  Counting at the first state
//! of any kind, not only at the first ready one, pairs every increase with
//! its decrease, also for a task run inline by its creator (whose first
//! state is executing) and a task without code (paused).
//!
//! The operations take the task, of any class T that gives
//! getTaskStatistics(), getCost(), getParent() (a T, null at the top),
//! getTaskInfoData() and getHardwareCounters() (whose getAccumulated(id)
//! gives a counter's value): the runtime's Task, and the tests' own.
//!
//! Threads: a task's notifications come from the thread that runs or
//! finishes it at that moment (Monitoring); exactly one thread folds a
//! record in, the one whose markAsFinished brought its count to 0.
class TaskMonitor {
	//! The stopwatches' clock when the monitor was made, at start-up; the
	//! report measures the run from it.
	uint64_t _initialTimestamp;

public:
	TaskMonitor() : _initialTimestamp(Chrono::read())
	{
	}

	//! Microseconds since the monitor was made.
	inline uint64_t getElapsedTime() const
	{
		return Chrono::read() - _initialTimestamp;
	}

	//! The task was submitted; its record is built.  Takes its predictions
	//! once, here.
	template <typename T>
	void taskCreated(T *task, T *parent)
	{
		assert(task != nullptr);
		TaskStatistics *taskStatistics = task->getTaskStatistics();
		assert(taskStatistics != nullptr && "taskStatistics != nullptr");

		const size_t cost = task->getCost();
		taskStatistics->setCost(cost);

		if (parent != nullptr) {
			TaskStatistics *parentStatistics = parent->getTaskStatistics();
			assert(parentStatistics != nullptr);
			parentStatistics->increaseNumChildrenAlive();
			if (parentStatistics->hasTimePrediction() || parentStatistics->ancestorHasTimePrediction())
				taskStatistics->setAncestorHasTimePrediction(true);
		}

		TaskInfoData *taskInfoData = task->getTaskInfoData();
		assert(taskInfoData != nullptr);
		TasktypeStatistics *tasktypeStatistics = taskInfoData->getTasktypeStatistics();
		assert(tasktypeStatistics != nullptr && "tasktypeStatistics != nullptr");

		// A task gets its own prediction even when an ancestor has one.
		const double prediction = tasktypeStatistics->getTimingPrediction(cost);
		if (prediction != -1.0)
			taskStatistics->setTimePrediction(prediction);

		const size_t numCounters = MonitoredCounters::count();
		for (size_t i = 0; i < numCounters; i++) {
			const double counterPrediction = tasktypeStatistics->getCounterPrediction(i, cost);
			if (counterPrediction != -1.0)
				taskStatistics->setCounterPrediction(i, counterPrediction);
		}

		taskStatistics->setTasktypeStatistics(tasktypeStatistics);
	}

	//! The task enters status.
	template <typename T>
	void taskStarted(T *task, monitoring_task_status_t status)
	{
		assert(task != nullptr);
		TaskStatistics *taskStatistics = task->getTaskStatistics();
		assert(taskStatistics != nullptr && "taskStatistics != nullptr");

		const monitoring_task_status_t previous = taskStatistics->startTiming(status);
		if (previous != null_status || taskStatistics->ancestorHasTimePrediction())
			return;

		TasktypeStatistics *tasktypeStatistics = taskStatistics->getTasktypeStatistics();
		assert(tasktypeStatistics != nullptr && "tasktypeStatistics != nullptr");
		if (taskStatistics->hasTimePrediction()) {
			tasktypeStatistics->increaseAccumulatedCost(taskStatistics->getCost());
			tasktypeStatistics->increaseNumAccumulatedInstances();
		} else {
			tasktypeStatistics->increaseNumPredictionlessInstances();
		}
	}

	//! The task's body has returned (after its paused notification).
	template <typename T>
	void taskCompletedUserCode(T *task)
	{
		assert(task != nullptr);
		TaskStatistics *taskStatistics = task->getTaskStatistics();
		assert(taskStatistics != nullptr && "taskStatistics != nullptr");

		if (taskStatistics->ancestorHasTimePrediction()) {
			// Credit the outermost predicted ancestor and its type.
			T *ancestor = task->getParent();
			assert(ancestor != nullptr);
			TaskStatistics *ancestorStatistics = ancestor->getTaskStatistics();
			while (ancestorStatistics->ancestorHasTimePrediction()) {
				ancestor = ancestor->getParent();
				assert(ancestor != nullptr);
				ancestorStatistics = ancestor->getTaskStatistics();
			}
			assert(ancestorStatistics->hasTimePrediction() && "ancestorStatistics->hasTimePrediction()");
			TasktypeStatistics *ancestorTasktypeStatistics = ancestorStatistics->getTasktypeStatistics();
			assert(ancestorTasktypeStatistics != nullptr && "ancestorTasktypeStatistics != nullptr");

			const uint64_t executed = taskStatistics->getChronoTicks(executing_status);
			ancestorStatistics->increaseCompletedTime(executed);
			ancestorTasktypeStatistics->increaseCompletedTime(executed);
		} else if (!taskStatistics->hasTimePrediction()) {
			TasktypeStatistics *tasktypeStatistics = taskStatistics->getTasktypeStatistics();
			assert(tasktypeStatistics != nullptr && "tasktypeStatistics != nullptr");
			tasktypeStatistics->decreaseNumPredictionlessInstances();
		}
	}

	//! The task may be disposed of.  Folds it in when its descendants are
	//! done, and then each ancestor that this leaves without children.
	template <typename T>
	void taskFinished(T *task)
	{
		assert(task != nullptr);
		TaskStatistics *taskStatistics = task->getTaskStatistics();
		assert(taskStatistics != nullptr && "taskStatistics != nullptr");

		taskStatistics->stopTiming();

		while (taskStatistics->markAsFinished()) {
			assert(!taskStatistics->getNumChildrenAlive() && "!taskStatistics->getNumChildrenAlive()");

			TasktypeStatistics *tasktypeStatistics = taskStatistics->getTasktypeStatistics();
			assert(tasktypeStatistics != nullptr && "tasktypeStatistics != nullptr");
			tasktypeStatistics->accumulateStatisticsAndCounters(taskStatistics, task->getHardwareCounters());

			// An outermost predicted task leaves its type's pending work.
			if (taskStatistics->hasTimePrediction() && !taskStatistics->ancestorHasTimePrediction()) {
				const uint64_t completed = taskStatistics->getCompletedTime();
				if (completed > 0)
					tasktypeStatistics->decreaseCompletedTime(completed);
				tasktypeStatistics->decreaseAccumulatedCost(taskStatistics->getCost());
				tasktypeStatistics->decreaseNumAccumulatedInstances();
			}

			T *parent = task->getParent();
			if (parent == nullptr)
				break;
			TaskStatistics *parentStatistics = parent->getTaskStatistics();
			assert(parentStatistics != nullptr);
			parentStatistics->accumulateChildrenStatistics(taskStatistics);

			task = parent;
			taskStatistics = parentStatistics;
		}
	}

	//! Appends the task section of the report.
	void displayStatistics(std::stringstream &stream) const;
};

#endif // KORDO_TASK_MONITOR_HPP
