#ifndef KORDO_TASK_STATISTICS_HPP
#define KORDO_TASK_STATISTICS_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "MonitoredCounters.hpp"
#include "MonitoringSupport.hpp"
#include "lowlevel/SpinWait.hpp"
#include "support/Chrono.hpp"

class TasktypeStatistics;

//! What monitoring records of one task: the time it spent in each state,
//! the time its finished descendants spent, its cost and its predictions.
//!
//! Built in place inside the task's block when the task is submitted, with
//! one counter prediction per monitored counter directly behind it in the
//! same block; it ends with the block and needs no destruction.
//!
//! Threads: the chronometers, the current state and the plain fields belong
//! to the thread that runs or finishes the task at each moment (creation
//! writes them before the task can run anywhere), with one exception: an
//! unblock may come before the block it ends, and then another thread makes
//! the task ready while the task's own thread still runs it, up to its
//! paused state.  The state changes take the record's own lock for that (a
//! flag: the record needs no destruction).  The children count, the
//! children's times and the completed time are atomic: children finish on
//! other threads and credit their parent and their outermost predicted
//! ancestor at once.
class TaskStatistics {
	//! The statistics of the task's type; null until creation has run.
	TasktypeStatistics *_tasktypeStatistics;

	//! The task's cost; 1 until set.
	size_t _cost;

	//! The task itself and its children that have not been folded in yet;
	//! the record is folded in when it reaches 0.
	std::atomic<uint32_t> _numChildrenAlive;

	//! Held while the state changes (see the class comment): true when held.
	std::atomic<bool> _timingLock;

	class TimingGuard {
		std::atomic<bool> &_lock;

	public:
		// Acquire and release: the holders' changes are ordered.
		explicit inline TimingGuard(std::atomic<bool> &lock) : _lock(lock)
		{
			while (_lock.exchange(true, std::memory_order_acquire)) {
				while (_lock.load(std::memory_order_relaxed))
					spinWait();
				spinWaitRelease();
			}
		}

		inline ~TimingGuard()
		{
			_lock.store(false, std::memory_order_release);
		}
	};

	//! One per state, indexed by monitoring_task_status_t.
	Chrono _chronometers[num_status];

	//! The running chronometer; null_status before the first state and
	//! after the end.
	monitoring_task_status_t _currentChronometer;

	//! Per state, the microseconds of the descendants folded in so far.
	std::atomic<uint64_t> _childrenTicks[num_status];

	//! Microseconds; -1.0 when there is none.
	double _timePrediction;

	//! Whether an ancestor has a time prediction; the outermost predicted
	//! task is the one with a prediction and without this flag.
	bool _ancestorHasTimePrediction;

	//! Executing microseconds of descendants, credited to this task while
	//! it is an outermost predicted task.
	std::atomic<uint64_t> _completedTime;

	//! One per monitored counter, in the task's block right behind the
	//! record; -1.0 for none.
	double *_counterPredictions;

public:
	//! allocationAddress: the getAllocationSize bytes behind the record.
	inline TaskStatistics(void *allocationAddress) :
		_tasktypeStatistics(nullptr),
		_cost(1),
		_numChildrenAlive(1),
		_timingLock(false),
		_chronometers(),
		_currentChronometer(null_status),
		_childrenTicks(),
		_timePrediction(-1.0),
		_ancestorHasTimePrediction(false),
		_completedTime(0),
		_counterPredictions((double *) allocationAddress)
	{
		const size_t numEvents = MonitoredCounters::count();
		assert((numEvents == 0 || allocationAddress != nullptr) && "numEvents == 0 || allocationAddress != nullptr");
		for (size_t i = 0; i < num_status; i++)
			_childrenTicks[i].store(0, std::memory_order_relaxed);
		for (size_t i = 0; i < numEvents; i++)
			_counterPredictions[i] = -1.0;
	}

	TaskStatistics(const TaskStatistics &) = delete;
	TaskStatistics &operator=(const TaskStatistics &) = delete;

	//! Bytes of the counter predictions behind the record.
	static inline size_t getAllocationSize()
	{
		return MonitoredCounters::count() * sizeof(double);
	}

	inline void setTasktypeStatistics(TasktypeStatistics *statistics)
	{
		_tasktypeStatistics = statistics;
	}

	inline TasktypeStatistics *getTasktypeStatistics() const
	{
		return _tasktypeStatistics;
	}

	inline void setCost(size_t cost)
	{
		_cost = cost;
	}

	inline size_t getCost() const
	{
		return _cost;
	}

	//! A child was created.  Relaxed: the child cannot finish before its
	//! submission, which orders this increment before the child's decrement.
	inline void increaseNumChildrenAlive()
	{
		_numChildrenAlive.fetch_add(1, std::memory_order_relaxed);
	}

	//! The task or one of its children is done; true when it was the last.
	//! Acquire and release: the thread that brings the count to 0 reads
	//! everything the others did before their own decrement (their times,
	//! their credits), since all decrements form one release sequence.
	inline bool markAsFinished()
	{
		const uint32_t before = _numChildrenAlive.fetch_sub(1, std::memory_order_acq_rel);
		assert(before > 0 && "aliveChildren >= 0");
		return before == 1;
	}

	//! Relaxed: read by the thread that brought it to 0, after the acquire.
	inline uint32_t getNumChildrenAlive() const
	{
		return _numChildrenAlive.load(std::memory_order_relaxed);
	}

	inline uint64_t getChronoTicks(monitoring_task_status_t status) const
	{
		assert(status >= 0 && status < num_status && "id < num_status");
		return _chronometers[status].getAccumulated();
	}

	//! Relaxed: callers read it after the acquire of markAsFinished, or do
	//! not need a settled value.
	inline uint64_t getChildrenTicks(monitoring_task_status_t status) const
	{
		assert(status >= 0 && status < num_status && "id < num_status");
		return _childrenTicks[status].load(std::memory_order_relaxed);
	}

	inline bool ancestorHasTimePrediction() const
	{
		return _ancestorHasTimePrediction;
	}

	inline void setAncestorHasTimePrediction(bool ancestorHasPrediction)
	{
		_ancestorHasTimePrediction = ancestorHasPrediction;
	}

	inline bool hasTimePrediction() const
	{
		return _timePrediction != -1.0;
	}

	inline void setTimePrediction(double prediction)
	{
		_timePrediction = prediction;
	}

	inline double getTimePrediction() const
	{
		return _timePrediction;
	}

	//! Relaxed: the folding thread reads it after markAsFinished's acquire.
	inline void increaseCompletedTime(uint64_t time)
	{
		_completedTime.fetch_add(time, std::memory_order_relaxed);
	}

	inline uint64_t getCompletedTime() const
	{
		return _completedTime.load(std::memory_order_relaxed);
	}

	inline bool hasCounterPrediction(size_t position) const
	{
		assert(position < MonitoredCounters::count());
		return _counterPredictions[position] != -1.0;
	}

	inline void setCounterPrediction(size_t position, double value)
	{
		assert(position < MonitoredCounters::count());
		_counterPredictions[position] = value;
	}

	inline double getCounterPrediction(size_t position) const
	{
		assert(position < MonitoredCounters::count());
		return _counterPredictions[position];
	}

	//! Makes status the running state, with no time lost between the two
	//! states; returns the previous one (null_status on the first call).
	inline monitoring_task_status_t startTiming(monitoring_task_status_t status)
	{
		assert(status >= 0 && status < num_status && "id < num_status");
		TimingGuard guard(_timingLock);
		const monitoring_task_status_t previous = _currentChronometer;
		_currentChronometer = status;
		if (previous == null_status)
			_chronometers[status].start();
		else
			_chronometers[previous].continueAt(_chronometers[status]);
		return previous;
	}

	//! Stops the running state; returns it.
	inline monitoring_task_status_t stopTiming()
	{
		TimingGuard guard(_timingLock);
		const monitoring_task_status_t previous = _currentChronometer;
		if (previous != null_status)
			_chronometers[previous].stop();
		_currentChronometer = null_status;
		return previous;
	}

	//! The task's executing time and its folded descendants', microseconds.
	inline double getElapsedExecutionTime() const
	{
		return (double) (_chronometers[executing_status].getAccumulated() + getChildrenTicks(executing_status));
	}

	//! Adds a finished child's times, its own and its descendants', per state.
	inline void accumulateChildrenStatistics(const TaskStatistics *childStatistics)
	{
		assert(childStatistics != nullptr && "childStatistics != nullptr");
		for (int status = 0; status < num_status; status++) {
			const uint64_t ticks = childStatistics->getChronoTicks((monitoring_task_status_t) status)
				+ childStatistics->getChildrenTicks((monitoring_task_status_t) status);
			// Relaxed: ordered for the folding thread by markAsFinished.
			_childrenTicks[status].fetch_add(ticks, std::memory_order_relaxed);
		}
	}
};

static_assert(std::is_trivially_destructible<TaskStatistics>::value, "the record ends with its task's block");
static_assert(sizeof(TaskStatistics) % alignof(double) == 0, "the counter predictions follow the record, aligned");

#endif // KORDO_TASK_STATISTICS_HPP
