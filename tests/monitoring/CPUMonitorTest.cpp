#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "MonitoringTestSupport.hpp"
#include "monitoring/CPUMonitor.hpp"
#include "monitoring/Monitoring.hpp"
#include "monitoring/TaskMonitor.hpp"
#include "support/EmulatedTestBuild.hpp"

namespace {
	class CPUMonitorTest : public ::testing::Test {
	protected:
		FakeClock _clock{5000};
	};
}

TEST_F(CPUMonitorTest, NeverActiveAndAlwaysActive)
{
	CPUMonitor monitor(2);
	monitor.cpuBecomesActive(1);
	FakeClock::advance(1000);
	EXPECT_EQ(monitor.getActiveness(0), 0.0f);
	EXPECT_EQ(monitor.getActiveness(1), 1.0f);
	EXPECT_EQ(monitor.getTotalActiveness(), 1.0f);
	EXPECT_EQ(monitor.getNumCPUs(), 2u);
}

TEST_F(CPUMonitorTest, NoTimeYetReadsAsIdle)
{
	CPUMonitor monitor(1);
	EXPECT_EQ(monitor.getActiveness(0), 0.0f);
}

// A query brings the running state up to date and leaves it running: the
// time on either side of it counts once.
TEST_F(CPUMonitorTest, QueryLosesNoTime)
{
	CPUMonitor monitor(1);
	FakeClock::advance(100);
	monitor.cpuBecomesActive(0);
	FakeClock::advance(300);
	EXPECT_FLOAT_EQ(monitor.getActiveness(0), 0.75f);
	FakeClock::advance(100);
	EXPECT_FLOAT_EQ(monitor.getActiveness(0), 0.8f);
	EXPECT_FLOAT_EQ(monitor.getActiveness(0), 0.8f);
	monitor.cpuBecomesIdle(0);
	FakeClock::advance(500);
	// 400 active of 1000.
	EXPECT_FLOAT_EQ(monitor.getActiveness(0), 0.4f);
}

TEST_F(CPUMonitorTest, TwoOfFourHalfActive)
{
	CPUMonitor monitor(4);
	monitor.cpuBecomesActive(1);
	monitor.cpuBecomesActive(3);
	FakeClock::advance(250);
	monitor.cpuBecomesIdle(1);
	monitor.cpuBecomesIdle(3);
	FakeClock::advance(250);
	EXPECT_FLOAT_EQ(monitor.getTotalActiveness(), 1.0f);
	EXPECT_FLOAT_EQ(monitor.getActiveness(3), 0.5f);
}

namespace {
	struct UsageCase {
		const char *label;
		double workload;
		size_t predictionless;
		size_t time;
		size_t available;
		size_t usage;
	};

	void PrintTo(const UsageCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	class CPUUsageTest : public ::testing::TestWithParam<UsageCase> {
	};
}

TEST_P(CPUUsageTest, PredictedCPUUsage)
{
	const UsageCase &c = GetParam();
	EXPECT_EQ(Monitoring::computeCPUUsage(c.workload, c.predictionless, c.time, c.available), c.usage);
}

INSTANTIATE_TEST_SUITE_P(Monitoring, CPUUsageTest, ::testing::Values(
	UsageCase{"OnePlusTheWorkloadOverTheTime", 3500.0, 0, 1000, 16, 4},
	UsageCase{"AtMostTheAvailableCPUs", 3500.0, 0, 1000, 2, 2},
	UsageCase{"PredictionlessInstancesEachTakeOne", 3500.0, 3, 1000, 16, 6},
	UsageCase{"PredictionlessBeyondTheCPUs", 0.0, 20, 1000, 16, 16},
	UsageCase{"NothingPendingStillOne", 0.0, 0, 1000, 16, 1},
	UsageCase{"TruncatedNotRounded", 1999.0, 0, 1000, 16, 2},
	// Would divide by 0: every CPU.
	UsageCase{"TimeZeroWithWork", 10.0, 0, 0, 8, 8},
	UsageCase{"TimeZeroWithoutWork", 0.0, 0, 0, 8, 1},
	// Beyond what the count could hold.
	UsageCase{"HugeWorkload", 1e300, 0, 1, 8, 8}),
	[](const ::testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.label); });

TEST(ElapsedTimeTest, PendingWorkOverActiveness)
{
	EXPECT_EQ(Monitoring::computeElapsedTime(0.0, 2.0), 0.0);
	EXPECT_EQ(Monitoring::computeElapsedTime(3000.0, 1.5), 2000.0);
	// Every CPU idle throughout: as if on one CPU, never a division by 0.
	EXPECT_EQ(Monitoring::computeElapsedTime(3000.0, 0.0), 3000.0);
	EXPECT_EQ(Monitoring::computeElapsedTime(0.0, 0.0), 0.0);
}

// The workload counts each type's predicted pending cost less what its
// descendants completed, and the predictionless instances of those types.
TEST(PendingWorkloadTest, PredictedMinusCompleted)
{
	FakeClock clock(0);
	TaskMonitor monitor;
	double before;
	size_t predictionlessBefore;
	Monitoring::getPendingWorkload(before, predictionlessBefore);
	ASSERT_EQ(before, 0.0);

	FakeType &t = FakeType::make("pending-workload");
	t.statistics().insertNormalizedTime(875.0);
	FakeTask parent(t, nullptr, 4);
	monitor.taskCreated(&parent, (FakeTask *) nullptr);
	monitor.taskStarted(&parent, ready_status);
	FakeTask unpredicted(FakeType::make("pending-workload-unpredicted"));
	monitor.taskCreated(&unpredicted, (FakeTask *) nullptr);
	monitor.taskStarted(&unpredicted, ready_status);

	double workload;
	size_t predictionless;
	Monitoring::getPendingWorkload(workload, predictionless);
	EXPECT_EQ(workload, 3500.0);
	EXPECT_EQ(Monitoring::computeCPUUsage(workload, predictionless, 1000, 16), 4u);

	// A child completes 500 of it.
	monitor.taskStarted(&parent, executing_status);
	FakeTask child(t, &parent);
	monitor.taskCreated(&child, &parent);
	monitor.taskStarted(&child, executing_status);
	FakeClock::advance(500);
	monitor.taskStarted(&child, paused_status);
	monitor.taskCompletedUserCode(&child);
	Monitoring::getPendingWorkload(workload, predictionless);
	EXPECT_EQ(workload, 3000.0);

	for (FakeTask *task : {&unpredicted, &parent}) {
		monitor.taskStarted(task, paused_status);
		monitor.taskCompletedUserCode(task);
		monitor.taskFinished(task);
	}
	monitor.taskFinished(&child);
	Monitoring::getPendingWorkload(workload, predictionless);
	EXPECT_EQ(workload, 0.0);
}

// Regression test: a CPU's state changes racing with queries from other
// threads.  The owner switches between active and idle while the program
// asks for the total activeness and the report reads each CPU: a query
// restarts the running chronometer, so both sides write it, and the record's
// lock orders them.  Every answer stays a share between 0 and 1.
TEST(CPUMonitorStressTest, QueriesRaceWithStateChanges)
{
	const int cpus = EmulatedTestBuild ? 2 : 4;
	const int changes = EmulatedTestBuild ? 2000 : 50000;
	CPUMonitor monitor(cpus);
	std::atomic<int> running(cpus);
	std::vector<std::thread> owners;
	for (int cpu = 0; cpu < cpus; cpu++) {
		owners.emplace_back([&, cpu]() {
			for (int i = 0; i < changes; i++) {
				if (i % 2 == 0)
					monitor.cpuBecomesActive(cpu);
				else
					monitor.cpuBecomesIdle(cpu);
			}
			running.fetch_sub(1);
		});
	}
	bool inRange = true;
	std::thread reader([&]() {
		while (running.load() > 0) {
			const float total = monitor.getTotalActiveness();
			inRange = inRange && total >= 0.0f && total <= (float) cpus;
			for (int cpu = 0; cpu < cpus; cpu++) {
				const float share = monitor.getActiveness(cpu);
				inRange = inRange && share >= 0.0f && share <= 1.0f;
			}
		}
	});
	for (std::thread &owner : owners)
		owner.join();
	reader.join();
	EXPECT_TRUE(inRange);
	// Each CPU ends idle: its active share no longer grows.
	const float settled = monitor.getActiveness(0);
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_LE(monitor.getActiveness(0), settled);
}
