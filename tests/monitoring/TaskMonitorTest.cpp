#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MonitoringTestSupport.hpp"
#include "monitoring/MonitoredCounters.hpp"
#include "monitoring/TaskMonitor.hpp"
#include "support/EmulatedTestBuild.hpp"

namespace {
	//! A type's four work counters at one moment.
	struct Pending {
		size_t accumulatedCost;
		size_t accumulatedInstances;
		size_t predictionless;
		uint64_t completedTime;

		bool operator==(const Pending &other) const
		{
			return accumulatedCost == other.accumulatedCost && accumulatedInstances == other.accumulatedInstances
				&& predictionless == other.predictionless && completedTime == other.completedTime;
		}
	};

	std::ostream &operator<<(std::ostream &stream, const Pending &p)
	{
		return stream << "{cost " << p.accumulatedCost << ", instances " << p.accumulatedInstances
			<< ", predictionless " << p.predictionless << ", completed " << p.completedTime << "}";
	}

	Pending pending(FakeType &type)
	{
		TasktypeStatistics &s = type.statistics();
		return {s.getAccumulatedCost(), s.getNumAccumulatedInstances(), s.getNumPredictionlessInstances(), s.getCompletedTime()};
	}

	const Pending nothing = {0, 0, 0, 0};

	std::string uniqueLabel(const char *what)
	{
		return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
	}

	class TaskMonitorTest : public ::testing::Test {
	protected:
		FakeClock _clock{1000};
		TaskMonitor _monitor;

		FakeType &type(const char *what)
		{
			const std::string label = uniqueLabel(what);
			return FakeType::make(label.c_str());
		}

		//! A task's body from now: executing for executing µs, then paused.
		void runBody(FakeTask &task, uint64_t executing)
		{
			_monitor.taskStarted(&task, executing_status);
			FakeClock::advance(executing);
			_monitor.taskStarted(&task, paused_status);
			_monitor.taskCompletedUserCode(&task);
		}
	};
}

// A top-level task without a prediction counts as predictionless from its
// first state until its body completes, and is folded in when it finishes.
TEST_F(TaskMonitorTest, TopLevelTaskWithoutPrediction)
{
	FakeType &t = type("type");
	FakeTask task(t);
	_monitor.taskCreated(&task, (FakeTask *) nullptr);
	EXPECT_FALSE(task.getTaskStatistics()->hasTimePrediction());
	EXPECT_EQ(pending(t), nothing);

	_monitor.taskStarted(&task, ready_status);
	EXPECT_EQ(pending(t), (Pending{0, 0, 1, 0}));
	FakeClock::advance(30);
	runBody(task, 200);
	EXPECT_EQ(pending(t), nothing);

	FakeClock::advance(10);
	EXPECT_EQ(t.statistics().getTimingNumInstances(), 0u);
	_monitor.taskFinished(&task);
	EXPECT_EQ(t.statistics().getTimingNumInstances(), 1u);
	EXPECT_EQ(t.statistics().getAccumulatedTime(), 200.0);
	EXPECT_EQ(task.getTaskStatistics()->getChronoTicks(ready_status), 30u);
	EXPECT_EQ(task.getTaskStatistics()->getChronoTicks(paused_status), 10u);

	// The next one is predicted from it.
	FakeTask next(t, nullptr, 3);
	_monitor.taskCreated(&next, (FakeTask *) nullptr);
	EXPECT_EQ(next.getTaskStatistics()->getTimePrediction(), 600.0);
	_monitor.taskStarted(&next, ready_status);
	EXPECT_EQ(pending(t), (Pending{3, 1, 0, 0}));
	runBody(next, 600);
	_monitor.taskFinished(&next);
	EXPECT_EQ(pending(t), nothing);
	EXPECT_DOUBLE_EQ(t.statistics().getTimingAccuracy(), 100.0);
}

// A state entered again restarts its chronometer without losing time.
TEST_F(TaskMonitorTest, StatesAccumulateAcrossChanges)
{
	FakeType &t = type("type");
	FakeTask task(t);
	_monitor.taskCreated(&task, (FakeTask *) nullptr);
	_monitor.taskStarted(&task, ready_status);
	FakeClock::advance(5);
	_monitor.taskStarted(&task, executing_status);
	FakeClock::advance(100);
	_monitor.taskStarted(&task, paused_status);
	FakeClock::advance(40);
	_monitor.taskStarted(&task, executing_status);
	FakeClock::advance(20);
	_monitor.taskStarted(&task, executing_status);
	FakeClock::advance(7);
	_monitor.taskStarted(&task, paused_status);
	_monitor.taskCompletedUserCode(&task);
	FakeClock::advance(3);
	_monitor.taskFinished(&task);

	const TaskStatistics *s = task.getTaskStatistics();
	EXPECT_EQ(s->getChronoTicks(ready_status), 5u);
	EXPECT_EQ(s->getChronoTicks(executing_status), 127u);
	EXPECT_EQ(s->getChronoTicks(paused_status), 43u);
	EXPECT_EQ(t.statistics().getAccumulatedTime(), 127.0);
}

// A predicted task T with two children: each child's executing time is
// credited to T and to T's type when the child's body returns, and when all
// three have finished the type's counters drop back by exactly what T added.
// With finishedFirst, T's body ends before its children's, and T is folded
// in by whoever finishes the last child, with their time in its own.
class PredictedParentTest : public TaskMonitorTest, public ::testing::WithParamInterface<bool> {
};

TEST_P(PredictedParentTest, ChildrenCreditTheirPredictedParent)
{
	const bool parentFinishesFirst = GetParam();
	FakeType &parentType = type("parent");
	FakeType &childType = type("child");
	parentType.statistics().insertNormalizedTime(250.0);
	childType.statistics().insertNormalizedTime(10.0);

	FakeTask parent(parentType, nullptr, 2);
	_monitor.taskCreated(&parent, (FakeTask *) nullptr);
	EXPECT_EQ(parent.getTaskStatistics()->getTimePrediction(), 500.0);
	_monitor.taskStarted(&parent, ready_status);
	EXPECT_EQ(pending(parentType), (Pending{2, 1, 0, 0}));
	_monitor.taskStarted(&parent, executing_status);
	FakeClock::advance(50);

	FakeTask first(childType, &parent);
	FakeTask second(childType, &parent);
	_monitor.taskStarted(&parent, paused_status);
	_monitor.taskCreated(&first, &parent);
	_monitor.taskCreated(&second, &parent);
	_monitor.taskStarted(&parent, executing_status);
	EXPECT_TRUE(first.getTaskStatistics()->ancestorHasTimePrediction());
	// Children get their own predictions too.
	EXPECT_EQ(first.getTaskStatistics()->getTimePrediction(), 10.0);
	EXPECT_EQ(parent.getTaskStatistics()->getNumChildrenAlive(), 3u);

	_monitor.taskStarted(&first, ready_status);
	_monitor.taskStarted(&second, ready_status);
	// Children of a predicted task are not pending work of their own type.
	EXPECT_EQ(pending(childType), nothing);

	FakeClock::advance(25);
	if (parentFinishesFirst) {
		runBody(parent, 0);
		_monitor.taskFinished(&parent);
		EXPECT_EQ(parentType.statistics().getTimingNumInstances(), 1u) << "only the seed";
	} else {
		// A task wait while the children run.
		_monitor.taskStarted(&parent, paused_status);
	}

	runBody(first, 70);
	EXPECT_EQ(parent.getTaskStatistics()->getCompletedTime(), 70u);
	EXPECT_EQ(pending(parentType), (Pending{2, 1, 0, 70}));
	runBody(second, 110);
	EXPECT_EQ(parent.getTaskStatistics()->getCompletedTime(), 180u);
	EXPECT_EQ(pending(parentType), (Pending{2, 1, 0, 180}));

	_monitor.taskFinished(&first);
	if (!parentFinishesFirst) {
		runBody(parent, 0);
		_monitor.taskFinished(&second);
		EXPECT_EQ(pending(parentType), (Pending{2, 1, 0, 180})) << "the parent is still running";
		_monitor.taskFinished(&parent);
	} else {
		_monitor.taskFinished(&second);
	}

	EXPECT_EQ(pending(parentType), nothing);
	EXPECT_EQ(pending(childType), nothing);
	EXPECT_EQ(parentType.statistics().getTimingNumInstances(), 2u);
	EXPECT_EQ(childType.statistics().getTimingNumInstances(), 3u);
	// The parent's elapsed time holds its children's: 75 + 70 + 110.
	EXPECT_EQ(parent.getTaskStatistics()->getElapsedExecutionTime(), 255.0);
	EXPECT_EQ(parentType.statistics().getAccumulatedTime(), 255.0);
	EXPECT_EQ(parent.getTaskStatistics()->getChildrenTicks(ready_status),
		first.getTaskStatistics()->getChronoTicks(ready_status) + second.getTaskStatistics()->getChronoTicks(ready_status));
	// Predicted 500, took 255.
	EXPECT_DOUBLE_EQ(parentType.statistics().getTimingAccuracy(), 51.0);
}

INSTANTIATE_TEST_SUITE_P(Monitoring, PredictedParentTest, ::testing::Bool(),
	[](const ::testing::TestParamInfo<bool> &info) { return info.param ? "ParentFinishesFirst" : "ChildrenFinishFirst"; });

// The credit goes to the outermost predicted ancestor, however deep.
TEST_F(TaskMonitorTest, GrandchildrenCreditTheOutermostPrediction)
{
	FakeType &t = type("type");
	t.statistics().insertNormalizedTime(100.0);
	FakeTask root(t);
	FakeTask middle(t, &root);
	FakeTask leaf(t, &middle);
	_monitor.taskCreated(&root, (FakeTask *) nullptr);
	_monitor.taskStarted(&root, executing_status);
	_monitor.taskCreated(&middle, &root);
	_monitor.taskStarted(&middle, executing_status);
	_monitor.taskCreated(&leaf, &middle);
	EXPECT_EQ(pending(t), (Pending{1, 1, 0, 0}));
	// The ancestors end their bodies first.
	runBody(middle, 0);
	runBody(root, 0);

	runBody(leaf, 40);
	EXPECT_EQ(root.getTaskStatistics()->getCompletedTime(), 40u);
	EXPECT_EQ(middle.getTaskStatistics()->getCompletedTime(), 0u);
	_monitor.taskFinished(&root);
	_monitor.taskFinished(&middle);
	EXPECT_EQ(pending(t), (Pending{1, 1, 0, 40}));
	_monitor.taskFinished(&leaf);
	EXPECT_EQ(pending(t), nothing);
	EXPECT_EQ(root.getTaskStatistics()->getElapsedExecutionTime(), 40.0);
}

namespace {
	// A task whose first state is not ready: run inline by its creator (it
	// starts executing) or without code (it is only paused once done).
	struct FirstStateCase {
		const char *label;
		monitoring_task_status_t first;
		bool predicted;
		bool withPredictedParent;
	};

	void PrintTo(const FirstStateCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	class FirstStateTest : public TaskMonitorTest, public ::testing::WithParamInterface<FirstStateCase> {
	};
}

// Counted at its first state, whichever it is, the task leaves every
// counter at 0 again: the destructor's checks hold.
TEST_P(FirstStateTest, CountsPairUp)
{
	const FirstStateCase &c = GetParam();
	FakeType &t = type("type");
	FakeType &parentType = type("parent");
	if (c.predicted)
		t.statistics().insertNormalizedTime(20.0);
	parentType.statistics().insertNormalizedTime(1000.0);

	std::unique_ptr<FakeTask> parent;
	if (c.withPredictedParent) {
		parent.reset(new FakeTask(parentType));
		_monitor.taskCreated(parent.get(), (FakeTask *) nullptr);
		_monitor.taskStarted(parent.get(), executing_status);
	}
	FakeTask task(t, parent.get());
	_monitor.taskCreated(&task, parent.get());
	_monitor.taskStarted(&task, c.first);
	if (c.first == executing_status)
		FakeClock::advance(60);
	_monitor.taskStarted(&task, paused_status);
	_monitor.taskCompletedUserCode(&task);
	_monitor.taskFinished(&task);
	if (parent) {
		runBody(*parent, 0);
		_monitor.taskFinished(parent.get());
	}

	EXPECT_EQ(pending(t), nothing);
	EXPECT_EQ(pending(parentType), nothing);
	EXPECT_EQ(t.statistics().getTimingNumInstances(), (c.predicted ? 2u : 1u));
}

INSTANTIATE_TEST_SUITE_P(Monitoring, FirstStateTest, ::testing::Values(
	FirstStateCase{"InlineWithoutPrediction", executing_status, false, false},
	FirstStateCase{"InlinePredicted", executing_status, true, false},
	FirstStateCase{"InlineUnderAPredictedParent", executing_status, true, true},
	FirstStateCase{"WithoutCodeWithoutPrediction", paused_status, false, false},
	FirstStateCase{"WithoutCodePredicted", paused_status, true, false},
	FirstStateCase{"WithoutCodeUnderAPredictedParent", paused_status, false, true}),
	[](const ::testing::TestParamInfo<FirstStateCase> &info) { return std::string(info.param.label); });

// The counter predictions come from the type's normalised counters, one per
// monitored counter, behind the record.
TEST_F(TaskMonitorTest, CounterPredictions)
{
	MonitoredCountersScope counters({HWCounters::HWC_PAPI_L1_DCM, HWCounters::HWC_PAPI_TOT_INS});
	FakeType &t = type("type");
	FakeTask first(t, nullptr, 2);
	first.setCounter(HWCounters::HWC_PAPI_TOT_INS, 1000);
	_monitor.taskCreated(&first, (FakeTask *) nullptr);
	EXPECT_FALSE(first.getTaskStatistics()->hasCounterPrediction(0));
	EXPECT_FALSE(first.getTaskStatistics()->hasCounterPrediction(1));
	runBody(first, 10);
	_monitor.taskFinished(&first);

	FakeTask second(t, nullptr, 3);
	second.setCounter(HWCounters::HWC_PAPI_TOT_INS, 1200);
	_monitor.taskCreated(&second, (FakeTask *) nullptr);
	EXPECT_EQ(second.getTaskStatistics()->getCounterPrediction(0), 0.0);
	EXPECT_EQ(second.getTaskStatistics()->getCounterPrediction(1), 1500.0);
	runBody(second, 10);
	_monitor.taskFinished(&second);
	// 1500 predicted, 1200 counted; a value of 0 gives no accuracy sample.
	EXPECT_DOUBLE_EQ(t.statistics().getCounterAccuracy(1), 80.0);
	EXPECT_TRUE(std::isnan(t.statistics().getCounterAccuracy(0)));
}

namespace {
	//! A tree of tasks: a root, its children and each child's leaves.
	struct Tree {
		std::unique_ptr<FakeTask> root;
		std::vector<std::unique_ptr<FakeTask>> children;
		std::vector<std::unique_ptr<FakeTask>> leaves;
	};
}

// Regression test: folding a tree finished on all CPUs at once.  Leaves of
// one parent end on different threads at the same moment; each decrements
// its parent's count, and the one that brings it to 0 folds the parent in,
// then its own parent, while others still credit the root's completed time
// and add their times to the same parents.  Each record must be folded
// exactly once and every credit must land.
TEST_F(TaskMonitorTest, TreeFinishedOnAllCPUsFoldsEachRecordOnce)
{
	const int threads = EmulatedTestBuild ? 4 : 8;
	const int children = threads;
	const int leavesPerChild = EmulatedTestBuild ? 8 : 32;
	const int rounds = EmulatedTestBuild ? 3 : 20;
	FakeType &rootType = type("root");
	FakeType &childType = type("child");
	FakeType &leafType = type("leaf");
	rootType.statistics().insertNormalizedTime(1e6);

	for (int round = 0; round < rounds; round++) {
		Tree tree;
		tree.root.reset(new FakeTask(rootType));
		_monitor.taskCreated(tree.root.get(), (FakeTask *) nullptr);
		_monitor.taskStarted(tree.root.get(), executing_status);
		for (int c = 0; c < children; c++) {
			tree.children.emplace_back(new FakeTask(childType, tree.root.get()));
			_monitor.taskCreated(tree.children.back().get(), tree.root.get());
			for (int l = 0; l < leavesPerChild; l++) {
				tree.leaves.emplace_back(new FakeTask(leafType, tree.children.back().get()));
				_monitor.taskCreated(tree.leaves.back().get(), tree.children.back().get());
			}
		}
		// The parents end their bodies first; the leaves finish them.
		runBody(*tree.root, 0);
		_monitor.taskFinished(tree.root.get());
		for (auto &child : tree.children) {
			runBody(*child, 0);
			_monitor.taskFinished(child.get());
		}

		// Leaf i runs on thread i % threads: every parent's leaves are
		// spread over all threads.
		std::atomic<int> ready(0);
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++) {
			workers.emplace_back([&, t]() {
				ready.fetch_add(1);
				while (ready.load() < threads) {
				}
				for (size_t i = t; i < tree.leaves.size(); i += threads) {
					FakeTask *leaf = tree.leaves[i].get();
					_monitor.taskStarted(leaf, ready_status);
					_monitor.taskStarted(leaf, executing_status);
					FakeClock::advance(1);
					_monitor.taskStarted(leaf, paused_status);
					_monitor.taskCompletedUserCode(leaf);
					_monitor.taskFinished(leaf);
				}
			});
		}
		for (std::thread &worker : workers)
			worker.join();

		EXPECT_EQ(pending(rootType), nothing);
		const size_t rootFolds = rootType.statistics().getTimingNumInstances();
		ASSERT_EQ(rootFolds, (size_t) round + 2) << "the seed and one per round";
		EXPECT_EQ(childType.statistics().getTimingNumInstances(), (size_t) ((round + 1) * children));
		EXPECT_EQ(leafType.statistics().getTimingNumInstances(), (size_t) ((round + 1) * children * leavesPerChild));
		// The root's time holds every leaf's executing time, and what the
		// leaves credited it while running.
		EXPECT_EQ(tree.root->getTaskStatistics()->getElapsedExecutionTime(),
			(double) tree.root->getTaskStatistics()->getCompletedTime());
		EXPECT_EQ(rootType.statistics().getAccumulatedTime(), leafType.statistics().getAccumulatedTime());
	}
}
