/*
 * Feeds and reads the statistics of one task type, kept in Boost accumulators. Samples enter one
 * at a time, and the getters take the timing or the counter lock, whichever guards the figures
 * they read. A figure without samples reads as 0, except that an accuracy is not a number and a
 * counter prediction is -1.0. Counter slots appear only with the first counter value, so the
 * counter getters check the position against a vector's size before they index it.
 */
#include <limits>
#include <string>

#include "TasktypeStatistics.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/config/ConfigCentral.hpp"

// The lambda runs once even if several threads arrive together, since C++ makes the others wait
// for the static's initialisation. Later calls return the stored window.
size_t TasktypeStatistics::getRollingWindow()
{
	// Read on the first registration, which may come from a program's
	// constructor before this library's own static objects exist.
	static const size_t window = []() {
		const std::string option = "monitoring.rolling_window";
		// The registry's raw value: a conversion to int first would turn
		// 4294967296 into 0, and a message about 0.
		uint64_t value = 0;
		ConfigCentral::getOptionValue(option, value);
		const uint64_t maximum = (uint64_t) std::numeric_limits<int>::max();
		// With a 32-bit int the maximum is 2147483647, so 4294967296 is refused and the message
		// names it as it was set.
		if (value < 1 || value > maximum) {
			FatalErrorHandler::fail("Expecting a value from 1 to ", maximum, " in configuration option ", option,
				", but found ", value, " instead.");
		}
		return (size_t) value;
	}();
	return window;
}

// The published mean starts at -1.0, which getTimingPrediction takes as "no sample yet"; a start
// of 0 would pass for a real mean and predict 0 microseconds.
TasktypeStatistics::TasktypeStatistics() :
	_accumulatedCost(0),
	_numAccumulatedInstances(0),
	_numPredictionlessInstances(0),
	_completedTime(0),
	_publishedRollingMean(-1.0),
	_timingAccumulatorLock(),
	_timingAccumulator(BoostAccTag::rolling_window::window_size = getRollingWindow()),
	_timingAccuracyAccumulator(),
	_accumulatedTimeAccumulator(),
	_numUnnormalizedInstances(0),
	_counterAccumulatorsLock(),
	_counterAccumulators(),
	_normalizedCounterAccumulators(),
	_counterAccuracyAccumulators()
{
}

TasktypeStatistics::~TasktypeStatistics()
{
	// Every increase of the task monitor is matched by a decrease when the
	// work finishes.
	assert(_accumulatedCost.load() == 0 && "_accumulatedCost.load() == 0");
	assert(_numAccumulatedInstances.load() == 0 && "_numAccumulatedInstances.load() == 0");
	assert(_numPredictionlessInstances.load() == 0 && "_numPredictionlessInstances.load() == 0");
	assert(_completedTime.load() == 0 && "_completedTime.load() == 0");
}

// Grows the three vectors in step, so a position that exists in one exists in all. Once they are
// full, a call costs one size comparison.
void TasktypeStatistics::makeCounterSlots()
{
	const size_t numCounters = MonitoredCounters::count();
	if (_counterAccumulators.size() >= numCounters)
		return;

	// Reserved first: the accumulators are built in place, never moved.
	_counterAccumulators.reserve(numCounters);
	_normalizedCounterAccumulators.reserve(numCounters);
	_counterAccuracyAccumulators.reserve(numCounters);
	const size_t window = getRollingWindow();
	while (_counterAccumulators.size() < numCounters) {
		_counterAccumulators.emplace_back();
		// The window is an argument of the rolling accumulator's construction, so it is passed for
		// each slot here.
		_normalizedCounterAccumulators.emplace_back(BoostAccTag::rolling_window::window_size = window);
		_counterAccuracyAccumulators.emplace_back();
	}
}

// The mean is published before the lock is released; otherwise two threads could store their means
// in the wrong order and leave the older one standing. The accumulated time is not touched, so a
// seeded sample changes the predictions but not the time total.
void TasktypeStatistics::insertNormalizedTime(double value)
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	_timingAccumulator(value);
	publishRollingMean();
}

// Five finished tasks with a cost and two of cost 0 give 7 here and 5 from getTimingNumSamples.
size_t TasktypeStatistics::getTimingNumInstances()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	return BoostAcc::count(_timingAccumulator) + _numUnnormalizedInstances;
}

size_t TasktypeStatistics::getTimingNumSamples()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	return BoostAcc::count(_timingAccumulator);
}

double TasktypeStatistics::getTimingRollingAverage()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	return rollingMean(_timingAccumulator);
}

// The variance divides by the number of samples: the samples 2 and 4 have mean 3, variance 1 and
// deviation 1.
double TasktypeStatistics::getTimingStddev()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	if (BoostAcc::count(_timingAccumulator) == 0)
		return 0.0;
	return std::sqrt(BoostAcc::variance(_timingAccumulator));
}

// An accuracy of 0 is a real result, that of predicting 0 for a positive time, so it cannot stand
// for "no sample". Callers have to test with std::isnan, as not a number compares unequal even to
// itself.
double TasktypeStatistics::getTimingAccuracy()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	if (BoostAcc::count(_timingAccuracyAccumulator) == 0)
		return std::numeric_limits<double>::quiet_NaN();
	return BoostAcc::mean(_timingAccuracyAccumulator);
}

// Includes tasks of cost 0, whose elapsed time is added although they give no normalised sample.
double TasktypeStatistics::getAccumulatedTime()
{
	std::lock_guard<SpinLock> guard(_timingAccumulatorLock);
	return BoostAcc::sum(_accumulatedTimeAccumulator);
}

// Feeds only the normalised values: getCounterNumSamples grows while getCounterNumInstances stays,
// so a prediction can exist while the raw average still reads 0.
void TasktypeStatistics::insertNormalizedCounter(size_t position, double value)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	assert(position < MonitoredCounters::count());
	// This may be the first value of any counter, in which case the slot indexed below does not
	// exist yet.
	makeCounterSlots();
	_normalizedCounterAccumulators[position](value);
}

double TasktypeStatistics::getCounterSum(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _counterAccumulators.size())
		return 0.0;
	return BoostAcc::sum(_counterAccumulators[position]);
}

double TasktypeStatistics::getCounterAverage(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	// The size test alone is not enough: a seeded normalised value makes all slots, leaving the
	// raw accumulators empty.
	if (position >= _counterAccumulators.size() || BoostAcc::count(_counterAccumulators[position]) == 0)
		return 0.0;
	return BoostAcc::mean(_counterAccumulators[position]);
}

double TasktypeStatistics::getCounterStddev(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _counterAccumulators.size() || BoostAcc::count(_counterAccumulators[position]) == 0)
		return 0.0;
	return std::sqrt(BoostAcc::variance(_counterAccumulators[position]));
}

// Counts raw values, those of tasks of cost 0 included; getCounterNumSamples counts normalised
// ones, which such tasks do not have.
size_t TasktypeStatistics::getCounterNumInstances(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _counterAccumulators.size())
		return 0;
	return BoostAcc::count(_counterAccumulators[position]);
}

size_t TasktypeStatistics::getCounterNumSamples(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _normalizedCounterAccumulators.size())
		return 0;
	return BoostAcc::count(_normalizedCounterAccumulators[position]);
}

double TasktypeStatistics::getCounterRollingAverage(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _normalizedCounterAccumulators.size())
		return 0.0;
	return rollingMean(_normalizedCounterAccumulators[position]);
}

double TasktypeStatistics::getCounterAccuracy(size_t position)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _counterAccuracyAccumulators.size() || BoostAcc::count(_counterAccuracyAccumulators[position]) == 0)
		return std::numeric_limits<double>::quiet_NaN();
	return BoostAcc::mean(_counterAccuracyAccumulators[position]);
}

// A cost of 4 with a rolling mean of 2.5 predicts 10. A cost of 0 predicts 0 once there is a
// sample, which differs from the -1.0 for none.
double TasktypeStatistics::getCounterPrediction(size_t position, size_t cost)
{
	std::lock_guard<SpinLock> guard(_counterAccumulatorsLock);
	if (position >= _normalizedCounterAccumulators.size() || BoostAcc::count(_normalizedCounterAccumulators[position]) == 0)
		return -1.0;
	return (double) cost * BoostAcc::rolling_mean(_normalizedCounterAccumulators[position]);
}
