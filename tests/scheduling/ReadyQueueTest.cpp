/*
 * Checks the order in which the ready queues hand tasks back, and what they count while doing so.
 * A parameterised test fills a deque or priority-map queue from a table, drains it and compares
 * the resulting string of letters; separate tests look at the map's level bookkeeping, empty
 * queues and the deque's growth. The deadline queue runs on a fake clock held in file-level
 * variables, so the fixture must reset them before a test constructs its queue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SchedulerTestSupport.hpp"
#include "scheduling/ready-queues/DeadlineQueue.hpp"
#include "scheduling/ready-queues/ReadyQueueDeque.hpp"
#include "scheduling/ready-queues/ReadyQueueMap.hpp"

namespace {
	// One addReadyTask call of a case; the letter stands for the task in the expected order.
	struct Add {
		char _name;
		long _priority;
		bool _unblocked;
	};

	struct OrderCase {
		const char *_label;
		bool _priorityQueue;
		SchedulingPolicy _policy;
		std::vector<Add> _adds;
		std::string _expected;
	};

	std::unique_ptr<ReadyQueue> makeQueue(bool priorityQueue, SchedulingPolicy policy)
	{
		if (priorityQueue)
			return std::unique_ptr<ReadyQueue>(new ReadyQueueMap(policy));
		return std::unique_ptr<ReadyQueue>(new ReadyQueueDeque(policy));
	}

	// Empties the queue until it answers null, turning each returned pointer into the letter at
	// the same index. tasks and adds must therefore run in parallel; a pointer not found in tasks
	// adds no letter, so the string comes out short.
	std::string drain(ReadyQueue &queue, const std::vector<Task *> &tasks, const std::vector<Add> &adds)
	{
		std::string order;
		while (Task *task = queue.getReadyTask(nullptr)) {
			for (size_t i = 0; i < tasks.size(); ++i) {
				if (tasks[i] == task)
					order += adds[i]._name;
			}
		}
		return order;
	}
}

class ReadyQueueOrderTest : public ::testing::TestWithParam<OrderCase> {
};

TEST_P(ReadyQueueOrderTest, TasksLeaveInDisciplineOrder)
{
	const OrderCase &c = GetParam();
	// Declared before the queue, so the queue is destroyed first, while the factory still exists.
	TestTasks factory;
	std::unique_ptr<ReadyQueue> queue = makeQueue(c._priorityQueue, c._policy);

	std::vector<Task *> tasks;
	for (const Add &add : c._adds) {
		tasks.push_back(factory.make(add._priority));
		queue->addReadyTask(tasks.back(), add._unblocked);
	}
	EXPECT_EQ(queue->getNumReadyTasks(), c._adds.size());
	EXPECT_EQ(drain(*queue, tasks, c._adds), c._expected);
	EXPECT_EQ(queue->getNumReadyTasks(), 0u);
}

// In MapFifoPerLevel, level 3 holds B and then the unblocked D, which goes ahead of it; level 1
// holds A and C in arrival order, giving "DBAC". The unblocked flag reorders only within a level,
// as the last case shows.
INSTANTIATE_TEST_SUITE_P(Disciplines, ReadyQueueOrderTest, ::testing::Values(
	OrderCase{"FifoUnblockedFirst", false, FIFO_POLICY, {{'A', 0, false}, {'B', 0, false}, {'C', 0, true}}, "CAB"},
	OrderCase{"LifoAnyFlags", false, LIFO_POLICY, {{'A', 0, false}, {'B', 0, true}, {'C', 0, false}}, "CBA"},
	OrderCase{"DequeIgnoresPriority", false, FIFO_POLICY, {{'A', 1, false}, {'B', 9, false}}, "AB"},
	OrderCase{"MapFifoPerLevel", true, FIFO_POLICY, {{'A', 1, false}, {'B', 3, false}, {'C', 1, false}, {'D', 3, true}}, "DBAC"},
	OrderCase{"MapLifoPerLevel", true, LIFO_POLICY, {{'A', 1, false}, {'B', 3, false}, {'C', 1, false}, {'D', 3, false}}, "DBCA"},
	OrderCase{"MapNegativeLast", true, FIFO_POLICY, {{'A', -4, false}, {'B', 0, false}, {'C', 5, false}, {'D', -1, false}}, "CBDA"},
	OrderCase{"MapUnblockedStaysInItsLevel", true, FIFO_POLICY, {{'A', 2, false}, {'B', 0, true}}, "AB"}),
	[](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param._label); });

TEST(ReadyQueueMapTest, EmptiedLevelIsSkippedAndRemoved)
{
	TestTasks factory;
	ReadyQueueMap queue(FIFO_POLICY);

	Task *seven = factory.make(7);
	queue.addReadyTask(seven, false);
	EXPECT_EQ(queue.getReadyTask(nullptr), seven);
	EXPECT_EQ(queue.getNumPriorityLevels(), 0u);

	Task *two = factory.make(2);
	queue.addReadyTask(two, false);
	// A leftover level 7 would make this count 2.
	EXPECT_EQ(queue.getNumPriorityLevels(), 1u);
	EXPECT_EQ(queue.getReadyTask(nullptr), two);
	EXPECT_EQ(queue.getReadyTask(nullptr), nullptr);
}

TEST(ReadyQueueMapTest, LevelsDoNotAccumulateOverManyPriorities)
{
	// Every task has a new priority: only live levels may stay in the map.
	TestTasks factory;
	ReadyQueueMap queue(FIFO_POLICY);
	// Priority 0 puts both tasks in one level, where FIFO order returns a first; from 1 on there
	// are two levels, and a leaves first by its higher priority.
	for (long priority = 0; priority < 1000; ++priority) {
		Task *a = factory.make(priority);
		Task *b = factory.make(-priority);
		queue.addReadyTask(a, false);
		queue.addReadyTask(b, false);
		EXPECT_LE(queue.getNumPriorityLevels(), 2u);
		EXPECT_EQ(queue.getReadyTask(nullptr), a);
		EXPECT_EQ(queue.getReadyTask(nullptr), b);
	}
	EXPECT_EQ(queue.getNumPriorityLevels(), 0u);
}

TEST(ReadyQueueTest, EveryKindEmptyAnswersNullAndZero)
{
	ReadyQueueDeque fifo(FIFO_POLICY);
	ReadyQueueMap map(LIFO_POLICY);
	DeadlineQueue deadline(FIFO_POLICY);
	for (ReadyQueue *queue : std::vector<ReadyQueue *>{&fifo, &map, &deadline}) {
		EXPECT_EQ(queue->getReadyTask(nullptr), nullptr);
		EXPECT_EQ(queue->getNumReadyTasks(), 0u);
	}
}

TEST(ReadyQueueTest, DequeGrowsPastItsBufferInOrder)
{
	// Wrap-around and growth of the ring under both ends.
	TestTasks factory;
	ReadyQueueDeque queue(FIFO_POLICY);
	std::vector<Task *> tasks = factory.makeMany(300);
	// Each round adds 100 tasks and removes 50, so the queue peaks at 200 and ends holding tasks
	// 150 to 299.
	for (size_t round = 0; round < 3; ++round) {
		for (size_t i = 0; i < 100; ++i)
			queue.addReadyTask(tasks[round * 100 + i], false);
		for (size_t i = 0; i < 50; ++i)
			ASSERT_EQ(queue.getReadyTask(nullptr), tasks[round * 50 + i]);
	}
	Task *front = factory.make();
	queue.addReadyTask(front, true);
	EXPECT_EQ(queue.getReadyTask(nullptr), front);
	for (size_t i = 150; i < 300; ++i)
		ASSERT_EQ(queue.getReadyTask(nullptr), tasks[i]);
	EXPECT_EQ(queue.getNumReadyTasks(), 0u);
}

namespace {
	// The deadline queue's clock, driven by the test.
	uint64_t fakeNow = 0;
	// Counts calls of the fake clock, so a test can tell a cached time from a fresh reading.
	size_t clockReadings = 0;

	uint64_t fakeClock()
	{
		++clockReadings;
		return fakeNow;
	}
}

class DeadlineQueueTest : public ::testing::Test {
protected:
	TestTasks _factory;

	// Runs before the test body, because constructing a queue already reads the clock once.
	void SetUp() override
	{
		fakeNow = 1000;
		clockReadings = 0;
	}
};

TEST_F(DeadlineQueueTest, EqualDeadlinesLeaveByAddress)
{
	DeadlineQueue queue(FIFO_POLICY, &fakeClock);
	Task *a = _factory.make(0, 500);
	Task *b = _factory.make(0, 500);
	Task *low = (a < b) ? a : b;
	Task *high = (a < b) ? b : a;
	// The higher address goes in first, so insertion order alone would fail the test.
	queue.addReadyTask(high, false);
	queue.addReadyTask(low, false);
	EXPECT_EQ(queue.getReadyTask(nullptr), low);
	EXPECT_EQ(queue.getReadyTask(nullptr), high);
}

TEST_F(DeadlineQueueTest, DueByCachedTimeNeedsNoClockReading)
{
	DeadlineQueue queue(FIFO_POLICY, &fakeClock);
	ASSERT_EQ(clockReadings, 1u);
	// The deadline equals the time read at construction, 1000, and that already counts as due.
	Task *task = _factory.make(0, 1000);
	queue.addReadyTask(task, false);
	EXPECT_EQ(queue.getReadyTask(nullptr), task);
	EXPECT_EQ(clockReadings, 1u);
}

TEST_F(DeadlineQueueTest, FutureDeadlineWaitsUntilStrictlyPassed)
{
	DeadlineQueue queue(FIFO_POLICY, &fakeClock);
	Task *later = _factory.make(0, 3000);
	Task *soon = _factory.make(0, 2000);
	queue.addReadyTask(later, false);
	queue.addReadyTask(soon, false);

	// Both deadlines lie beyond 1000, so the queue answers null and counts zero although it holds
	// two tasks.
	EXPECT_EQ(queue.getReadyTask(nullptr), nullptr);
	EXPECT_EQ(queue.getNumReadyTasks(), 0u);

	// A fresh reading equal to the deadline does not release it yet.
	fakeNow = 2000;
	EXPECT_EQ(queue.getReadyTask(nullptr), nullptr);
	fakeNow = 2001;
	EXPECT_EQ(queue.getReadyTask(nullptr), soon);

	fakeNow = 5000;
	// The clock last stood at 2001, before the 3000 deadline, so counting must itself take a new
	// reading to arrive at 1.
	EXPECT_EQ(queue.getNumReadyTasks(), 1u);
	EXPECT_EQ(queue.getReadyTask(nullptr), later);
	EXPECT_EQ(queue.getNumReadyTasks(), 0u);
}

TEST_F(DeadlineQueueTest, CountsOnlyDueTasksAndReleasesOnePerCall)
{
	DeadlineQueue queue(FIFO_POLICY, &fakeClock);
	std::vector<Task *> tasks;
	// At time 1000 the first three are due; 1500 stays uncounted and is held back until the clock
	// moves to 2000.
	for (uint64_t deadline : {100, 200, 900, 1500})
		tasks.push_back(_factory.make(0, deadline));
	for (Task *task : tasks)
		queue.addReadyTask(task, false);

	EXPECT_EQ(queue.getNumReadyTasks(), 3u);
	for (size_t i = 0; i < 3; ++i)
		EXPECT_EQ(queue.getReadyTask(nullptr), tasks[i]);
	EXPECT_EQ(queue.getReadyTask(nullptr), nullptr);
	fakeNow = 2000;
	EXPECT_EQ(queue.getReadyTask(nullptr), tasks[3]);
}
