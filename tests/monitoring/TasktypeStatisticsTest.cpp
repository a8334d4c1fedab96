#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MonitoringTestSupport.hpp"
#include "monitoring/MonitoredCounters.hpp"
#include "monitoring/TaskStatistics.hpp"
#include "monitoring/Tasktype.hpp"
#include "monitoring/TasktypeStatistics.hpp"
#include "support/EmulatedTestBuild.hpp"

namespace {
	//! A finished task's record: cost, prediction (-1: none) and executing
	//! microseconds, measured on the fake clock.
	struct Finished {
		size_t cost;
		double prediction;
		uint64_t elapsed;
	};

	//! Folds one finished task into statistics.
	void fold(TasktypeStatistics &statistics, const Finished &task, const FakeCounters &counters = FakeCounters())
	{
		std::vector<std::max_align_t> area((sizeof(TaskStatistics) + TaskStatistics::getAllocationSize())
			/ sizeof(std::max_align_t) + 1);
		TaskStatistics *record = new (area.data()) TaskStatistics((char *) area.data() + sizeof(TaskStatistics));
		record->setCost(task.cost);
		if (task.prediction != -1.0)
			record->setTimePrediction(task.prediction);
		FakeClock::set(1000);
		record->startTiming(executing_status);
		FakeClock::advance(task.elapsed);
		record->stopTiming();
		statistics.accumulateStatisticsAndCounters(record, counters);
	}

	class TasktypeStatisticsTest : public ::testing::Test {
	protected:
		FakeClock _clock;
	};

	struct PredictionCase {
		const char *label;
		std::vector<Finished> finished;
		size_t cost;
		double prediction;
		//! NaN: no accuracy sample.
		double accuracy;
	};

	void PrintTo(const PredictionCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	const double none = std::nan("");

	const std::vector<PredictionCase> predictionCases = {
		{"NoSampleNoPrediction", {}, 4, -1.0, none},
		{"OneInstanceOfCostOneFor500us", {{1, -1.0, 500}}, 4, 2000.0, none},
		{"NormalisedByTheCost", {{4, -1.0, 2000}}, 3, 1500.0, none},
		{"MeanOfTheSamples", {{1, -1.0, 100}, {2, -1.0, 600}}, 2, 400.0, none},
		{"PredictedLongerThanItTook", {{1, 100.0, 80}}, 1, 80.0, 80.0},
		{"PredictedShorterThanItTook", {{1, 80.0, 100}}, 1, 100.0, 80.0},
		{"ExactPrediction", {{2, 300.0, 300}}, 2, 300.0, 100.0},
		{"MeanAccuracy", {{1, 100.0, 80}, {1, 100.0, 100}}, 1, 90.0, 90.0},
		{"NoAccuracyWithoutPrediction", {{1, -1.0, 80}}, 1, 80.0, none},
		{"NoAccuracyForAnElapsedTimeOf0", {{1, 50.0, 0}}, 1, 0.0, none},
		// The instance counts but gives no sample: nothing to predict from.
		{"CostZeroGivesNoSample", {{0, -1.0, 700}}, 4, -1.0, none},
		{"CostZeroLeavesTheOtherSamples", {{1, -1.0, 500}, {0, -1.0, 700}}, 4, 2000.0, none},
	};

	class PredictionTest : public TasktypeStatisticsTest, public ::testing::WithParamInterface<PredictionCase> {
	};
}

TEST_P(PredictionTest, PredictsFromTheRollingMeanAndMeasuresAccuracy)
{
	const PredictionCase &c = GetParam();
	TasktypeStatistics statistics;
	for (const Finished &task : c.finished)
		fold(statistics, task);

	EXPECT_EQ(statistics.getTimingPrediction(c.cost), c.prediction);
	EXPECT_EQ(statistics.getTimingNumInstances(), c.finished.size());
	if (std::isnan(c.accuracy)) {
		EXPECT_TRUE(std::isnan(statistics.getTimingAccuracy())) << statistics.getTimingAccuracy();
	} else {
		EXPECT_DOUBLE_EQ(statistics.getTimingAccuracy(), c.accuracy);
	}
	// Whatever the samples, every figure is a number.
	EXPECT_TRUE(std::isfinite(statistics.getTimingRollingAverage()));
	EXPECT_TRUE(std::isfinite(statistics.getTimingStddev()));

	double elapsed = 0.0;
	for (const Finished &task : c.finished)
		elapsed += (double) task.elapsed;
	EXPECT_EQ(statistics.getAccumulatedTime(), elapsed);
}

INSTANTIATE_TEST_SUITE_P(Monitoring, PredictionTest, ::testing::ValuesIn(predictionCases),
	[](const ::testing::TestParamInfo<PredictionCase> &info) { return std::string(info.param.label); });

// With a window of 20 (the default) the rolling mean after 25 samples is the
// mean of samples 6 to 25, while the count reports 25 and the deviation
// covers all 25.
TEST_F(TasktypeStatisticsTest, RollingWindowKeepsTheLastSamples)
{
	ASSERT_EQ(TasktypeStatistics::getRollingWindow(), 20u);
	TasktypeStatistics statistics;
	for (uint64_t i = 1; i <= 25; i++)
		fold(statistics, {1, -1.0, i * 10});

	EXPECT_EQ(statistics.getTimingNumInstances(), 25u);
	// Samples 6 to 25: 60 to 250, mean 155.
	EXPECT_DOUBLE_EQ(statistics.getTimingRollingAverage(), 155.0);
	EXPECT_DOUBLE_EQ(statistics.getTimingPrediction(2), 310.0);
	// Population deviation of 10, 20, ..., 250: 10 * sqrt((25^2 - 1) / 12).
	EXPECT_NEAR(statistics.getTimingStddev(), 10.0 * std::sqrt(624.0 / 12.0), 1e-9);
}

TEST_F(TasktypeStatisticsTest, EmptyTypeReadsAsNoSample)
{
	TasktypeStatistics statistics;
	EXPECT_EQ(statistics.getTimingNumInstances(), 0u);
	EXPECT_EQ(statistics.getTimingRollingAverage(), 0.0);
	EXPECT_EQ(statistics.getTimingStddev(), 0.0);
	EXPECT_TRUE(std::isnan(statistics.getTimingAccuracy()));
	EXPECT_EQ(statistics.getAccumulatedTime(), 0.0);

	// A seeded sample predicts like a folded one.
	statistics.insertNormalizedTime(12.5);
	EXPECT_EQ(statistics.getTimingNumInstances(), 1u);
	EXPECT_EQ(statistics.getTimingPrediction(4), 50.0);
}

// Counters are addressed by their position among the monitored ones; the
// prediction and accuracy follow the time's rules.
TEST_F(TasktypeStatisticsTest, CountersByPosition)
{
	MonitoredCountersScope monitored({HWCounters::HWC_PAPI_TOT_INS, HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP});
	TasktypeStatistics statistics;
	EXPECT_EQ(statistics.getCounterNumInstances(0), 0u);
	EXPECT_EQ(statistics.getCounterPrediction(1, 3), -1.0);
	EXPECT_TRUE(std::isnan(statistics.getCounterAccuracy(0)));

	FakeCounters counters;
	counters.values[HWCounters::HWC_PAPI_TOT_INS] = 400;
	counters.values[HWCounters::HWC_PQOS_MON_EVENT_L3_OCCUP] = 2048;
	fold(statistics, {2, -1.0, 10}, counters);
	counters.values[HWCounters::HWC_PAPI_TOT_INS] = 800;
	fold(statistics, {2, -1.0, 10}, counters);
	// Cost 0: the raw value counts, the normalised one would be infinite.
	fold(statistics, {0, -1.0, 10}, counters);

	EXPECT_EQ(statistics.getCounterNumInstances(0), 3u);
	EXPECT_EQ(statistics.getCounterNumSamples(0), 2u);
	EXPECT_EQ(statistics.getCounterSum(0), 2000.0);
	EXPECT_DOUBLE_EQ(statistics.getCounterAverage(0), 2000.0 / 3.0);
	// 200 and 400 per unit of cost.
	EXPECT_EQ(statistics.getCounterRollingAverage(0), 300.0);
	EXPECT_EQ(statistics.getCounterPrediction(0, 3), 900.0);
	EXPECT_EQ(statistics.getCounterStddev(1), 0.0);
	EXPECT_EQ(statistics.getCounterPrediction(1, 1), 1024.0);
}

namespace {
	//! Statistics of a type registered under label and source.
	TasktypeStatistics *registered(const char *label, const std::string &source)
	{
		return &FakeType::make(label, source).statistics();
	}

	// Unlabeled numbers are process-wide; read the next one off a probe.
	unsigned int nextUnlabeledNumber()
	{
		FakeType &probe = FakeType::make(nullptr);
		return (unsigned int) std::stoul(probe.monitoringLabel().substr(9)) + 1;
	}
}

TEST(TasktypeRegistryTest, OneObjectPerKey)
{
	TasktypeStatistics *first = registered("registry-key", "a.c:1");
	EXPECT_EQ(registered("registry-key", "a.c:1"), first);
	EXPECT_NE(registered("registry-key", "a.c:2"), first);
	EXPECT_NE(registered("registry-key-2", "a.c:1"), first);
	// The empty declaration source is a source like another.
	TasktypeStatistics *sourceless = registered("registry-key", "");
	EXPECT_NE(sourceless, first);
	EXPECT_EQ(registered("registry-key", ""), sourceless);
}

// The monitoring name of an unlabeled type is the one the task-type
// registry gave it, numbered once: registering the record again (as every
// registration call does) neither renames it nor makes a second object.
TEST(TasktypeRegistryTest, UnlabeledTypesKeepTheirNumber)
{
	const unsigned int next = nextUnlabeledNumber();
	FakeType *types[3];
	for (int i = 0; i < 3; i++)
		types[i] = &FakeType::make(nullptr);
	for (int i = 0; i < 3; i++) {
		const std::string expected = "Unlabeled" + std::to_string(next + i);
		EXPECT_EQ(types[i]->monitoringLabel(), expected);
		EXPECT_EQ(types[i]->data()->getTaskTypeLabel(), expected);
	}

	TasktypeStatistics *before = &types[1]->statistics();
	kordo_register_task_info(&types[1]->info);
	EXPECT_EQ(&types[1]->statistics(), before);
	EXPECT_EQ(types[1]->monitoringLabel(), "Unlabeled" + std::to_string(next + 1));
	// Nothing was numbered in between.
	EXPECT_EQ(nextUnlabeledNumber(), next + 4);
}

// A spawned function started without a label has an empty one: it takes an
// "Unlabeled" name, once.
TEST(TasktypeRegistryTest, EmptyLabelIsNamedOnce)
{
	FakeType &type = FakeType::make("");
	const std::string name = type.monitoringLabel();
	ASSERT_EQ(name.substr(0, 9), "Unlabeled");
	EXPECT_NO_THROW(std::stoul(name.substr(9)));
	kordo_register_task_info(&type.info);
	EXPECT_EQ(type.monitoringLabel(), name);

	FakeType &other = FakeType::make("");
	EXPECT_NE(&other.statistics(), &type.statistics());
	EXPECT_NE(other.monitoringLabel(), name);
}

// Threads register at once: records of one key share one object, the same
// record registered by every thread gets one, and unlabeled records get
// names of their own.
TEST(TasktypeRegistryTest, RegistrationFromManyThreads)
{
	const int threads = EmulatedTestBuild ? 4 : 8;
	const int perThread = EmulatedTestBuild ? 10 : 50;
	std::vector<std::vector<FakeType *>> shared(threads), unlabeled(threads);
	FakeType &common = FakeType::unregistered("registry-common", "everyone");
	for (int t = 0; t < threads; t++) {
		for (int i = 0; i < perThread; i++) {
			shared[t].push_back(&FakeType::unregistered("registry-shared", "same.c:" + std::to_string(i)));
			unlabeled[t].push_back(&FakeType::unregistered(nullptr));
		}
	}

	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t]() {
			for (int i = 0; i < perThread; i++) {
				kordo_register_task_info(&shared[t][i]->info);
				kordo_register_task_info(&unlabeled[t][i]->info);
				kordo_register_task_info(&common.info);
			}
		});
	}
	for (std::thread &worker : workers)
		worker.join();

	std::set<std::string> names;
	for (int i = 0; i < perThread; i++) {
		for (int t = 1; t < threads; t++)
			EXPECT_EQ(&shared[t][i]->statistics(), &shared[0][i]->statistics());
		for (int t = 0; t < threads; t++) {
			EXPECT_EQ(unlabeled[t][i]->monitoringLabel(), unlabeled[t][i]->data()->getTaskTypeLabel());
			names.insert(unlabeled[t][i]->monitoringLabel());
		}
	}
	EXPECT_EQ(names.size(), (size_t) (threads * perThread));
	ASSERT_NE(common.data(), nullptr);
	EXPECT_EQ(common.monitoringLabel(), "registry-common");
}

// Entries are visited in key order: by label, then by declaration source.
TEST(TasktypeRegistryTest, KeyOrder)
{
	registered("order-b", "1");
	registered("order-a", "2");
	registered("order-a", "1");
	registered("order-a.b", "1");
	std::vector<std::string> seen;
	Tasktype::processAllTasktypes([&](const std::string &label, const std::string &source, TasktypeStatistics &) {
		if (label.substr(0, 6) == "order-")
			seen.push_back(label + "/" + source);
	});
	EXPECT_EQ(seen, (std::vector<std::string>{"order-a/1", "order-a/2", "order-a.b/1", "order-b/1"}));
}
