/*
 * Exercises the schedulers that hold the ready queues directly, without add queues or a lock, so a
 * result depends only on which queue a task enters and which one a request takes from. Machine
 * builds a layout and one CPU per node by hand; fill loads a queue past the scheduler's own
 * placement, and drainAll empties what a test leaves behind. The stealing cases compare queue
 * lengths after one request from node 0, while the other tests check hints, deadlines, policy
 * order and device affinity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SchedulerTestSupport.hpp"
#include "hardware/places/CPU.hpp"
#include "scheduling/schedulers/DeviceUnsyncScheduler.hpp"
#include "scheduling/schedulers/HostUnsyncScheduler.hpp"

namespace {
	// An injected machine: numNodes domains, each CPU i on node i.
	struct Machine {
		// _layout points into this vector, so it must keep its storage while a scheduler uses the
		// layout; a copied Machine would still point into the original's vector.
		std::vector<uint64_t> _distances;
		std::vector<std::unique_ptr<CPU>> _cpus;
		HostQueueLayout _layout;

		Machine(size_t numNodes, std::vector<uint64_t> distances, std::vector<bool> valid = {}) :
			_distances(std::move(distances))
		{
			for (size_t i = 0; i < numNodes; ++i)
				_cpus.emplace_back(new CPU(0, i, i));
			_layout._numQueues = numNodes;
			// An empty valid stands for a machine where every node exists.
			_layout._validNodes = valid.empty() ? std::vector<bool>(numNodes, true) : valid;
			_layout._distances = _distances.data();
		}
	};

	void fill(ReadyQueue *queue, TestTasks &factory, size_t count)
	{
		for (size_t i = 0; i < count; ++i)
			queue->addReadyTask(factory.make(), false);
	}

	void drainAll(UnsyncScheduler &scheduler)
	{
		for (size_t q = 0; q < scheduler.getNumQueues(); ++q) {
			// A node marked invalid has no queue, so the pointer can be null.
			if (ReadyQueue *queue = scheduler.getQueue(q)) {
				while (queue->getReadyTask(nullptr) != nullptr) {
				}
			}
		}
	}
}

struct StealCase {
	const char *_label;
	size_t _numNodes;
	// Stored row by row, numNodes squared elements. With 3 nodes, the distance from queue 1 to the
	// thief is element 1 * 3 + 0 = 3, which is 12 in FirstNearLoadedStopsTheSearch; the 21 at
	// element 1 would be the opposite direction.
	std::vector<uint64_t> _distances;
	// Tasks waiting per queue; the thief is on node 0, whose queue is empty.
	std::vector<size_t> _loads;
	size_t _expectedQueue;
};

class StealingTest : public ::testing::TestWithParam<StealCase> {
};

TEST_P(StealingTest, ThiefTakesFromTheExpectedQueue)
{
	const StealCase &c = GetParam();
	Machine machine(c._numNodes, c._distances);
	TestTasks factory;
	HostUnsyncScheduler scheduler(FIFO_POLICY, false, machine._layout);

	for (size_t q = 0; q < c._numNodes; ++q)
		fill(scheduler.getQueue(q), factory, c._loads[q]);

	Task *task = scheduler.getReadyTask(machine._cpus[0].get());
	ASSERT_NE(task, nullptr);
	for (size_t q = 0; q < c._numNodes; ++q) {
		// Exactly one task must leave, and from that queue alone: loads {0, 10, 12} with queue 2
		// expected become 0, 10 and 11.
		const size_t expectedLoad = c._loads[q] - ((q == c._expectedQueue) ? 1 : 0);
		EXPECT_EQ(scheduler.getQueue(q)->getNumReadyTasks(), expectedLoad) << "queue " << q;
	}
	drainAll(scheduler);
}

// Distances are read at row q, column 0.
INSTANTIATE_TEST_SUITE_P(Scores, StealingTest, ::testing::Values(
	StealCase{"NearAndLoadedTakenAtOnce", 2, {10, 12, 12, 10}, {0, 21}, 1},
	StealCase{"NearNotLoadedEnoughScoredAsOnlyCandidate", 2, {10, 12, 12, 10}, {0, 20}, 1},
	StealCase{"EqualScoresGoToTheLaterQueue", 3, {10, 20, 20, 20, 10, 20, 20, 20, 10}, {0, 10, 12}, 2},
	StealCase{"CloserWinsOnScore", 3, {10, 40, 40, 40, 10, 20, 20, 20, 10}, {0, 10, 10}, 2},
	StealCase{"LoadOutweighsDistance", 3, {10, 40, 40, 20, 10, 40, 40, 40, 10}, {0, 15, 40}, 2},
	StealCase{"FirstNearLoadedStopsTheSearch", 3, {10, 21, 21, 12, 10, 21, 14, 21, 10}, {0, 30, 100}, 1},
	StealCase{"EmptyQueuesAreSkipped", 3, {10, 20, 20, 20, 10, 20, 90, 20, 10}, {0, 0, 1}, 2},
	StealCase{"OwnQueueFirst", 2, {10, 12, 12, 10}, {1, 50}, 0}),
	[](const ::testing::TestParamInfo<StealCase> &info) { return std::string(info.param._label); });

TEST(HostUnsyncSchedulerTest, AllQueuesEmptyGivesNull)
{
	Machine machine(2, {10, 20, 20, 10});
	HostUnsyncScheduler scheduler(FIFO_POLICY, true, machine._layout);
	EXPECT_EQ(scheduler.getReadyTask(machine._cpus[1].get()), nullptr);
}

TEST(HostUnsyncSchedulerTest, SingleQueueTakesEveryTaskWithoutDistances)
{
	HostQueueLayout layout;
	layout._numQueues = 1;
	layout._distances = nullptr;
	TestTasks factory;
	HostUnsyncScheduler scheduler(LIFO_POLICY, true, layout);
	// The CPU sits on node 3 while only queue 0 exists, so its node number must not be used as a
	// queue index here.
	CPU cpu(0, 0, 3);

	std::vector<Task *> tasks = factory.makeMany(3);
	for (Task *task : tasks)
		scheduler.addReadyTask(task, nullptr, NO_HINT);
	EXPECT_EQ(scheduler.getQueue(0)->getNumReadyTasks(), 3u);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), tasks[2]);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), tasks[1]);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), tasks[0]);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), nullptr);
}

TEST(HostUnsyncSchedulerTest, TasksWithoutHintAlternateOverExistingQueues)
{
	// Node 1 has no queue, so tasks must alternate between queues 0 and 2. Were its turn simply
	// passed on to the next queue, the six tasks would split 2 and 4 instead of 3 and 3.
	Machine machine(3, {10, 20, 20, 20, 10, 20, 20, 20, 10}, {true, false, true});
	TestTasks factory;
	HostUnsyncScheduler scheduler(FIFO_POLICY, false, machine._layout);
	ASSERT_EQ(scheduler.getQueue(1), nullptr);

	for (size_t i = 0; i < 6; ++i)
		scheduler.addReadyTask(factory.make(), nullptr, NO_HINT);
	EXPECT_EQ(scheduler.getQueue(0)->getNumReadyTasks(), 3u);
	EXPECT_EQ(scheduler.getQueue(2)->getNumReadyTasks(), 3u);
	drainAll(scheduler);
}

TEST(HostUnsyncSchedulerTest, DeadlineTasksWaitAndUnblockedTasksGoFirst)
{
	HostQueueLayout layout;
	layout._numQueues = 1;
	layout._distances = nullptr;
	TestTasks factory;
	HostUnsyncScheduler scheduler(FIFO_POLICY, false, layout);
	CPU cpu(0, 0, 0);

	// As an unsigned value this is 2^64 - 2, a deadline that cannot pass during the test.
	Task *timed = factory.make(0, (uint64_t) -2);
	Task *regular = factory.make();
	Task *unblocked = factory.make();
	scheduler.addReadyTask(timed, nullptr, DEADLINE_TASK_HINT);
	scheduler.addReadyTask(regular, nullptr, CHILD_TASK_HINT);
	scheduler.addReadyTask(unblocked, nullptr, UNBLOCKED_TASK_HINT);

	// The deadline task is kept apart and is not counted here.
	EXPECT_EQ(scheduler.getQueue(0)->getNumReadyTasks(), 2u);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), unblocked);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), regular);
	// Null although timed is still held: a task is not handed out before its deadline.
	EXPECT_EQ(scheduler.getReadyTask(&cpu), nullptr);

	// A past deadline is due at once, ahead of regular tasks.
	Task *due = factory.make(0, 1);
	Task *another = factory.make();
	scheduler.addReadyTask(another, nullptr, NO_HINT);
	scheduler.addReadyTask(due, nullptr, DEADLINE_TASK_HINT);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), due);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), another);

	// The far-future task is alone in the deadline queue, so moving its
	// deadline keeps the set ordered; the queue must be empty at the end.
	timed->setDeadline(1);
	EXPECT_EQ(scheduler.getReadyTask(&cpu), timed);
}

namespace {
	struct FakeDevicePlace : public ComputePlace {
		FakeDevicePlace(int index) : ComputePlace(index, kordo_fpga_device)
		{
		}
	};
}

TEST(DeviceUnsyncSchedulerTest, TaskGoesToItsAffinityDeviceOnly)
{
	TestTasks factory;
	DeviceUnsyncScheduler scheduler(FIFO_POLICY, true, 2);
	FakeDevicePlace device0(0), device1(1);

	Task *pinned = factory.make(0, 0, kordo_fpga_device, 1);
	scheduler.addReadyTask(pinned, nullptr, NO_HINT);
	EXPECT_EQ(scheduler.getDeviceQueue(1)->getNumReadyTasks(), 1u);
	// Device 0 gets nothing even though device 1 has a task waiting: devices do not steal from
	// each other, unlike the NUMA queues.
	EXPECT_EQ(scheduler.getReadyTask(&device0), nullptr);
	EXPECT_EQ(scheduler.getReadyTask(&device1), pinned);

	// Without affinity the directory chooses; with no data that is device 0.
	Task *free = factory.make(0, 0, kordo_fpga_device, -1);
	scheduler.addReadyTask(free, nullptr, NO_HINT);
	// Device 1 asks first, so it would receive the task if that had gone to a shared queue or to
	// its own.
	EXPECT_EQ(scheduler.getReadyTask(&device1), nullptr);
	EXPECT_EQ(scheduler.getReadyTask(&device0), free);
}
