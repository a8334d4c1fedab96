#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../tasks/TaskTestSupport.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "tasks/TaskBlock.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	std::atomic<size_t> disposed(0);

	struct CountingType : TaskType {
		explicit CountingType(const char *label) :
			TaskType(label)
		{
			info.destroy_args_block = [](void *argsBlock) {
				destroyOwnedBody(argsBlock);
				disposed.fetch_add(1, std::memory_order_release);
			};
			registerType();
		}
	};

	void waitForDisposals(size_t count)
	{
		while (disposed.load(std::memory_order_acquire) < count)
			std::this_thread::yield();
	}
}

// A parent that waits for many children is re-queued with the unblocked
// hint only once every child has finished.
class ManyChildrenTest : public ::testing::TestWithParam<size_t> {
};

TEST_P(ManyChildrenTest, ParentWokenAfterTheLastChild)
{
	const size_t children = 2000;
	CountingType type("many-children");
	std::atomic<size_t> finishedChildren(0);
	size_t seenAtWakeUp = 0;
	ReadyTaskHint hint = NO_HINT;
	size_t base = disposed.load();
	{
		Executor executor(GetParam());
		spawn(type, [&] {
			for (size_t i = 0; i < children; ++i)
				spawn(type, [&] {
					std::this_thread::yield();
					finishedChildren.fetch_add(1, std::memory_order_relaxed);
				});
			hint = waitForChildren();
			seenAtWakeUp = finishedChildren.load(std::memory_order_relaxed);
		});
		waitForDisposals(base + children + 1);
	}
	EXPECT_EQ(seenAtWakeUp, children);
	// With one thread the children may all be done before the wait.
	if (hint != NO_HINT) {
		EXPECT_EQ(hint, UNBLOCKED_TASK_HINT);
	}
}

INSTANTIATE_TEST_SUITE_P(Threads, ManyChildrenTest, ::testing::Values(2, 4, 8));

namespace {
	// Each task of the tree below level `levels` spawns `fanout` children.
	void spawnTree(TaskType &type, int level, int levels, int fanout, std::atomic<int> *ran, std::atomic<int> *maxNesting)
	{
		spawn(type, [=, &type] {
			ran->fetch_add(1, std::memory_order_relaxed);
			int nesting = WorkerThread::getCurrentTask()->getNestingLevel();
			int seen = maxNesting->load();
			while (nesting > seen && !maxNesting->compare_exchange_weak(seen, nesting)) {
			}
			if (level + 1 < levels)
				for (int i = 0; i < fanout; ++i)
					spawnTree(type, level + 1, levels, fanout, ran, maxNesting);
		});
	}
}

// Four levels of tasks that end before their children: finalisation walks
// each chain up and disposes of every task exactly once, a parent never
// before its children.
TEST(TaskFinalizationTest, NestedFourLevels)
{
	CountingType type("nested");
	const int levels = 4, fanout = 6;
	const int total = 1 + 6 + 36 + 216;
	std::atomic<int> ran(0), maxNesting(0);
	size_t before = MemoryAllocator::getMemoryUsage();
	size_t base = disposed.load();
	{
		Executor executor(4);
		spawnTree(type, 0, levels, fanout, &ran, &maxNesting);
		waitForDisposals(base + total);
	}
	EXPECT_EQ(ran.load(), total);
	EXPECT_EQ(maxNesting.load(), levels - 1);
	EXPECT_EQ(disposed.load(), base + total);
	// Active pages also hold what the scheduler's queues grew to and the
	// slabs the blocks shared: the check is for blocks kept, not for bytes.
	EXPECT_LT(MemoryAllocator::getMemoryUsage(), before + (size_t) total * sizeof(Task) / 2 + (1u << 20));
}

// A parent ending before its children is disposed of only by its last
// child's disposal: every child has run by then, and on one thread the
// parent's block goes last.  (With several threads a child that unlinked
// first may still be running its own destruction when the last one
// disposes of the parent: the parent's count drops before a child's
// arguments destructor runs.)
TEST(TaskFinalizationTest, ParentDisposedAfterItsLastChild)
{
	static std::mutex lock;
	static std::vector<Task *> order;
	static std::atomic<size_t> childrenRun;
	static std::atomic<Task *> parentTask;
	static size_t runAtParentDisposal;
	static TaskType *type = [] {
		TaskType *t = new TaskType("disposal-order");
		t->info.destroy_args_block = [](void *argsBlock) {
			destroyOwnedBody(argsBlock);
			// The task object follows its arguments block.
			Task *task = (Task *) ((char *) argsBlock + TaskBlock::round(sizeof(Args)));
			std::lock_guard<std::mutex> guard(lock);
			order.push_back(task);
			if (task == parentTask.load())
				runAtParentDisposal = childrenRun.load();
		};
		t->registerType();
		return t;
	}();

	for (size_t threads : {(size_t) 1, (size_t) 4}) {
		SCOPED_TRACE(threads);
		const size_t children = 50;
		parentTask = nullptr;
		runAtParentDisposal = 0;
		{
			std::lock_guard<std::mutex> guard(lock);
			order.clear();
		}
		childrenRun = 0;
		{
			Executor executor(threads);
			spawn(*type, [&] {
				parentTask = WorkerThread::getCurrentTask();
				for (size_t i = 0; i < children; ++i)
					spawn(*type, [] { childrenRun.fetch_add(1); });
			});
			while (true) {
				std::lock_guard<std::mutex> guard(lock);
				if (order.size() == children + 1)
					break;
			}
		}
		std::lock_guard<std::mutex> guard(lock);
		ASSERT_EQ(order.size(), children + 1);
		EXPECT_EQ(std::count(order.begin(), order.end(), parentTask.load()), 1);
		EXPECT_EQ(runAtParentDisposal, children);
		if (threads == 1) {
			EXPECT_EQ(order.back(), parentTask.load());
		}
	}
}

// A wait-flag task whose body ended with live children is released by its
// last child's walk, which then finishes it towards the grandparent: the
// grandparent's wait ends only after the grandchildren ran.
TEST(TaskFinalizationTest, DelayedReleaseContinuesToTheGrandparent)
{
	CountingType type("delayed");
	std::atomic<int> grandchildrenDone(0);
	int seenByGrandparent = -1;
	size_t base = disposed.load();
	{
		Executor executor(4);
		spawn(type, [&] {
			spawn(type, [&] {
				for (int i = 0; i < 20; ++i)
					spawn(type, [&] {
						std::this_thread::yield();
						grandchildrenDone.fetch_add(1);
					});
			}, kordo_waiting_task);
			waitForChildren();
			seenByGrandparent = grandchildrenDone.load();
		});
		waitForDisposals(base + 22);
	}
	EXPECT_EQ(seenByGrandparent, 20);
}
