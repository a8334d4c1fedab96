#ifndef KORDO_TASKTYPE_STATISTICS_HPP
#define KORDO_TASKTYPE_STATISTICS_HPP

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/count.hpp>
#include <boost/accumulators/statistics/mean.hpp>
#include <boost/accumulators/statistics/rolling_mean.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/accumulators/statistics/sum.hpp>
#include <boost/accumulators/statistics/variance.hpp>

#include "MonitoredCounters.hpp"
#include "TaskStatistics.hpp"
#include "lowlevel/SpinLock.hpp"

namespace BoostAcc = boost::accumulators;
namespace BoostAccTag = boost::accumulators::tag;

//! The statistics of one task type: the work of its instances that is
//! predicted but not finished yet, the figures of its finished instances
//! (normalised execution time, that is microseconds per unit of cost; the
//! accuracy of the time predictions; the raw and normalised values of each
//! monitored counter) and the predictions made from them.
//!
//! Threads: the four work counters are atomic, since instances start and
//! finish on all threads at once.  The timing accumulators are changed and
//! read only under the timing lock, the counter accumulators only under the
//! counter lock; the two locks are never held together, and the registry's
//! lock, when held, is always taken first.
class TasktypeStatistics {
public:
	//! Count, mean, population variance and a rolling mean over the window.
	typedef BoostAcc::accumulator_set<double, BoostAcc::stats<
		BoostAccTag::count, BoostAccTag::variance, BoostAccTag::rolling_mean
	>> rolling_accumulator_t;

	typedef BoostAcc::accumulator_set<double, BoostAcc::stats<BoostAccTag::count, BoostAccTag::mean>> mean_accumulator_t;

	typedef BoostAcc::accumulator_set<double, BoostAcc::stats<BoostAccTag::sum>> sum_accumulator_t;

	typedef BoostAcc::accumulator_set<double, BoostAcc::stats<
		BoostAccTag::count, BoostAccTag::mean, BoostAccTag::sum, BoostAccTag::variance
	>> counter_accumulator_t;

private:
	// Written by every thread that starts or finishes an instance: a line
	// of their own, away from the lock's and the accumulators'.

	//! Costs of the outermost predicted instances not yet folded in.
	alignas(64) std::atomic<size_t> _accumulatedCost;

	//! The number of those instances.
	std::atomic<size_t> _numAccumulatedInstances;

	//! Instances without prediction or predicted ancestor whose code has
	//! not completed yet.
	std::atomic<size_t> _numPredictionlessInstances;

	//! Executing microseconds that descendants of the instances counted in
	//! _accumulatedCost have completed already.
	std::atomic<uint64_t> _completedTime;

	//! The timing accumulator's rolling mean as of its last sample, or -1.0
	//! before the first: what creation predicts from, read without the
	//! lock.  Written under the timing lock after each sample; relaxed on
	//! both sides, since a prediction is one figure, in no order with
	//! other data.
	alignas(64) std::atomic<double> _publishedRollingMean;

	//! Guards the three timing accumulators, the unnormalised count and the
	//! writes of the published mean.
	alignas(64) SpinLock _timingAccumulatorLock;

	//! Normalised execution times of the finished instances, and the
	//! samples seeded from the wisdom file.
	rolling_accumulator_t _timingAccumulator;

	//! Accuracy percentages of the time predictions.
	mean_accumulator_t _timingAccuracyAccumulator;

	//! Elapsed execution times of the finished instances, microseconds.
	sum_accumulator_t _accumulatedTimeAccumulator;

	//! Finished instances of cost 0: counted, but their normalised time
	//! would be infinite and is no sample.
	size_t _numUnnormalizedInstances;

	//! Guards the three counter vectors.
	alignas(64) SpinLock _counterAccumulatorsLock;

	// Per monitored counter position, raw values, normalised values and
	// accuracies.  Any position can be asked for; the slots are made when
	// the first value of any counter arrives, one per monitored counter, so
	// that a runtime without counters keeps none.  A position without a
	// slot reads as an accumulator without samples.
	std::vector<counter_accumulator_t> _counterAccumulators;
	std::vector<rolling_accumulator_t> _normalizedCounterAccumulators;
	std::vector<mean_accumulator_t> _counterAccuracyAccumulators;

	//! Makes the counter slots; under the counter lock.
	void makeCounterSlots();

	//! After a timing sample, under the timing lock.
	inline void publishRollingMean()
	{
		_publishedRollingMean.store(BoostAcc::rolling_mean(_timingAccumulator), std::memory_order_relaxed);
	}

	static inline double rollingMean(const rolling_accumulator_t &accumulator)
	{
		if (BoostAcc::count(accumulator) == 0)
			return 0.0;
		return BoostAcc::rolling_mean(accumulator);
	}

	//! 100 for an exact prediction, down to 0.
	static inline double accuracy(double prediction, double value)
	{
		return 100.0 - (std::fabs(prediction - value) / std::max(value, prediction)) * 100.0;
	}

public:
	TasktypeStatistics();
	~TasktypeStatistics();

	TasktypeStatistics(const TasktypeStatistics &) = delete;
	TasktypeStatistics &operator=(const TasktypeStatistics &) = delete;

	//! The window of every rolling mean: "monitoring.rolling_window", read
	//! once, on the first call.  A value below 1 or beyond an int is a fatal
	//! configuration error.
	static size_t getRollingWindow();

	// The work counters.  Relaxed throughout: each is a counter of its own
	// whose readers want a recent value, not an order with other data.

	inline void increaseAccumulatedCost(size_t cost)
	{
		_accumulatedCost.fetch_add(cost, std::memory_order_relaxed);
	}

	inline void decreaseAccumulatedCost(size_t cost)
	{
		assert(_accumulatedCost.load() >= cost && "_accumulatedCost.load() >= cost");
		_accumulatedCost.fetch_sub(cost, std::memory_order_relaxed);
	}

	inline size_t getAccumulatedCost() const
	{
		return _accumulatedCost.load(std::memory_order_relaxed);
	}

	inline void increaseNumAccumulatedInstances()
	{
		_numAccumulatedInstances.fetch_add(1, std::memory_order_relaxed);
	}

	inline void decreaseNumAccumulatedInstances()
	{
		assert(_numAccumulatedInstances.load() > 0 && "_numAccumulatedInstances.load() > 0");
		_numAccumulatedInstances.fetch_sub(1, std::memory_order_relaxed);
	}

	inline size_t getNumAccumulatedInstances() const
	{
		return _numAccumulatedInstances.load(std::memory_order_relaxed);
	}

	inline void increaseNumPredictionlessInstances()
	{
		_numPredictionlessInstances.fetch_add(1, std::memory_order_relaxed);
	}

	inline void decreaseNumPredictionlessInstances()
	{
		assert(_numPredictionlessInstances.load() > 0 && "_numPredictionlessInstances.load() > 0");
		_numPredictionlessInstances.fetch_sub(1, std::memory_order_relaxed);
	}

	inline size_t getNumPredictionlessInstances() const
	{
		return _numPredictionlessInstances.load(std::memory_order_relaxed);
	}

	inline void increaseCompletedTime(uint64_t time)
	{
		_completedTime.fetch_add(time, std::memory_order_relaxed);
	}

	inline void decreaseCompletedTime(uint64_t time)
	{
		assert(_completedTime.load() >= time && "_completedTime.load() >= time");
		_completedTime.fetch_sub(time, std::memory_order_relaxed);
	}

	inline uint64_t getCompletedTime() const
	{
		return _completedTime.load(std::memory_order_relaxed);
	}

	// The timing figures, each under the timing lock.

	//! One normalised-time sample (the wisdom file seeds the type so).
	void insertNormalizedTime(double value);

	//! Finished instances, seeded samples included.
	size_t getTimingNumInstances();

	//! The samples behind the normalised cost: the above without the
	//! instances of cost 0.
	size_t getTimingNumSamples();

	//! The rolling mean of the normalised time; 0 without a sample.
	double getTimingRollingAverage();

	//! Over all samples, not only the window; 0 without a sample.
	double getTimingStddev();

	//! The mean accuracy percentage; not a number without a sample.
	double getTimingAccuracy();

	//! The sum of the finished instances' elapsed times, microseconds.
	double getAccumulatedTime();

	//! cost times the rolling mean, microseconds; -1.0 without a sample.
	//! Every task's creation asks: no lock, the mean as of the last sample.
	inline double getTimingPrediction(size_t cost) const
	{
		const double mean = _publishedRollingMean.load(std::memory_order_relaxed);
		if (mean < 0.0)
			return -1.0;
		return (double) cost * mean;
	}

	// The counter figures of a monitored counter position, each under the
	// counter lock.

	void insertNormalizedCounter(size_t position, double value);
	double getCounterSum(size_t position);
	double getCounterAverage(size_t position);
	double getCounterStddev(size_t position);
	size_t getCounterNumInstances(size_t position);
	size_t getCounterNumSamples(size_t position);
	double getCounterRollingAverage(size_t position);
	double getCounterAccuracy(size_t position);

	//! cost times the rolling mean of the normalised values; -1.0 without
	//! a sample.
	double getCounterPrediction(size_t position, size_t cost);

	//! Folds a finished task in: its elapsed time (its own executing time
	//! and its descendants'), the accuracy of its predictions and its
	//! counter values, read from counters, which gives getAccumulated(id).
	template <typename Counters>
	void accumulateStatisticsAndCounters(const TaskStatistics *taskStatistics, const Counters &counters)
	{
		assert(taskStatistics != nullptr && "taskStatistics != nullptr");
		const size_t cost = taskStatistics->getCost();
		const double elapsed = taskStatistics->getElapsedExecutionTime();
		const bool accurate = taskStatistics->hasTimePrediction() && elapsed > 0.0;
		const double timeAccuracy = accurate ? accuracy(taskStatistics->getTimePrediction(), elapsed) : 0.0;

		{
			std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
			// Nothing divides by a cost of 0: such a task counts, but its
			// infinite sample would make every prediction infinite.
			if (cost > 0) {
				_timingAccumulator(elapsed / (double) cost);
				publishRollingMean();
			} else {
				_numUnnormalizedInstances++;
			}
			_accumulatedTimeAccumulator(elapsed);
			if (accurate)
				_timingAccuracyAccumulator(timeAccuracy);
		}

		const size_t numCounters = MonitoredCounters::count();
		if (numCounters == 0)
			return;

		// Read outside the lock; a handful of counters at the most.
		double values[HWCounters::HWC_TOTAL_NUM_EVENTS];
		double accuracies[HWCounters::HWC_TOTAL_NUM_EVENTS];
		assert(numCounters <= HWCounters::HWC_TOTAL_NUM_EVENTS);
		for (size_t i = 0; i < numCounters; i++) {
			values[i] = (double) counters.getAccumulated(MonitoredCounters::counter(i));
			accuracies[i] = -1.0;
			if (taskStatistics->hasCounterPrediction(i) && values[i] > 0.0)
				accuracies[i] = accuracy(taskStatistics->getCounterPrediction(i), values[i]);
		}

		std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
		makeCounterSlots();
		for (size_t i = 0; i < numCounters; i++) {
			_counterAccumulators[i](values[i]);
			if (cost > 0)
				_normalizedCounterAccumulators[i](values[i] / (double) cost);
			if (accuracies[i] != -1.0)
				_counterAccuracyAccumulators[i](accuracies[i]);
		}
	}
};

static_assert(std::atomic<double>::is_always_lock_free, "predictions are read without a lock on every target");

#endif // KORDO_TASKTYPE_STATISTICS_HPP
