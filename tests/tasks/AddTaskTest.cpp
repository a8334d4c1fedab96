#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TaskTestSupport.hpp"
#include "executors/threads/TaskFinalization.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "tasks/AddTask.hpp"
#include "memory/allocator/BlockPool.hpp"
#include "tasks/TaskBlock.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	std::atomic<size_t> disposed(0);

	void countingDestroy(void *argsBlock)
	{
		destroyOwnedBody(argsBlock);
		disposed.fetch_add(1, std::memory_order_relaxed);
	}

	void waitForDisposals(size_t count)
	{
		while (disposed.load(std::memory_order_relaxed) < count)
			std::this_thread::yield();
	}

	struct CountingType : TaskType {
		CountingType(const char *label = "counting") :
			TaskType(label)
		{
			info.destroy_args_block = countingDestroy;
			registerType();
		}
	};

	// Disposes of a created task that was never submitted, as its finish
	// path would.
	void disposeUnsubmitted(Task *task)
	{
		EXPECT_TRUE(task->markAsReleased());
		TaskFinalization::disposeTask(task);
	}
}

// The arguments block comes first, raised to the part boundary; the task
// keeps the size asked for.
TEST(TaskBlockTest, ArgumentsBlockPrecedesTheTask)
{
	TaskType type("layout");
	type.registerType();
	for (size_t size : {(size_t) 0, (size_t) 1, (size_t) 13, (size_t) 16, (size_t) 17, (size_t) 100}) {
		SCOPED_TRACE(size);
		Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, size, 0);
		char *args = (char *) task->getArgsBlock();
		EXPECT_EQ(((uintptr_t) args) % MemoryAllocator::CacheLineSize, 0u);
		EXPECT_EQ((char *) task - args, (ptrdiff_t) TaskBlock::round(size));
		EXPECT_EQ(((uintptr_t) task) % alignof(std::max_align_t), 0u);
		EXPECT_EQ(task->getArgsBlockSize(), size);
		std::memset(args, 0xab, size);
		disposeUnsubmitted(task);
	}
	// The boundary suits any object, and 13 bytes take 16 on every target.
	EXPECT_EQ(TaskBlock::round(13), 16u);
	EXPECT_GE(TaskBlock::Alignment, alignof(std::max_align_t));
	EXPECT_GE(TaskBlock::Alignment, alignof(uint64_t));
}

TEST(TaskBlockTest, PreallocatedArgumentsBlockStaysTheCallers)
{
	TaskType type("preallocated");
	type.registerType();
	alignas(16) char mine[13] = "caller-owned";
	void *argsBlock = mine;
	void *handle = nullptr;
	kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(mine), &argsBlock, &handle,
		kordo_preallocated_args_block, 0);
	Task *task = (Task *) handle;
	EXPECT_EQ(argsBlock, (void *) mine);
	EXPECT_EQ(task->getArgsBlock(), (void *) mine);
	EXPECT_TRUE(task->hasPreallocatedArgsBlock());
	// The task opens the allocation.
	EXPECT_EQ(((uintptr_t) task) % MemoryAllocator::CacheLineSize, 0u);
	disposeUnsubmitted(task);
	EXPECT_STREQ(mine, "caller-owned");
}

namespace {
	size_t usageSeenByDestructor = 0;
	char firstByteSeenByDestructor = 0;

	void inspectingDestroy(void *argsBlock)
	{
		usageSeenByDestructor = MemoryAllocator::getMemoryUsage();
		firstByteSeenByDestructor = *(char *) argsBlock;
	}
}

// destroy_args_block reads the block while it is still allocated; the block
// is freed afterwards.
TEST(TaskBlockTest, ArgumentsDestructorRunsBeforeTheBlockIsFreed)
{
	TaskType type("destructor");
	type.info.destroy_args_block = inspectingDestroy;
	type.registerType();

	size_t before = MemoryAllocator::getMemoryUsage();
	// Large enough that the allocator's usage shows it.
	const size_t size = 1 << 20;
	Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, size, 0);
	*(char *) task->getArgsBlock() = 'x';
	size_t during = MemoryAllocator::getMemoryUsage();
	ASSERT_GE(during, before + size);

	disposeUnsubmitted(task);
	EXPECT_EQ(firstByteSeenByDestructor, 'x');
	EXPECT_GE(usageSeenByDestructor, before + size);
	EXPECT_LT(MemoryAllocator::getMemoryUsage(), before + size);
}

TEST(TaskCreationTest, RefusedFlagsAndDevices)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	TaskType type("refused");
	type.registerType();
	void *args = nullptr, *task = nullptr;
	EXPECT_DEATH(kordo_create_task(&type.info, &type.invocation, nullptr, 8, &args, &task, kordo_taskfor_task, 0),
		"Error: Taskfor no longer supported");
	EXPECT_DEATH(kordo_create_task(&type.info, &type.invocation, nullptr, 8, &args, &task, kordo_preallocated_args_block, 0),
		"Error: kordo_create_task called with kordo_preallocated_args_block and a null arguments block");

	TaskType cuda("cuda", kordo_cuda_device);
	cuda.registerType();
	EXPECT_DEATH(kordo_create_task(&cuda.info, &cuda.invocation, nullptr, 8, &args, &task, 0, 0),
		"No hardware associated for task device type 1");
	TaskType bogus("bogus", 42);
	EXPECT_DEATH(kordo_create_task(&bogus.info, &bogus.invocation, nullptr, 8, &args, &task, 0, 0),
		"No hardware associated for task device type 42");
	type.info.implementation_count = 2;
	EXPECT_DEATH(kordo_create_task(&type.info, &type.invocation, nullptr, 8, &args, &task, 0, 0),
		"Error: kordo_create_task called with a task_info of 2 implementations; exactly one is supported");
}

// Rounding an arguments block up to its boundary, or adding the task and
// its areas after it, must not wrap around the size type: the task would
// sit inside (or be) the "block" that the program then fills.  Past the
// largest block any allocation can have, creation is the allocator's fatal
// out-of-memory error; on the 32-bit target that limit is 4 GiB lower.
TEST(TaskCreationTest, ArgumentsBlockSizesThatWrapAreOutOfMemory)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const size_t other = TaskBlock::objectSize(0) + TaskBlock::areasSize(0, Task::symbolsSize(nullptr));
	const size_t largest = TaskBlock::MaxArgsBlockSize;
	EXPECT_EQ(largest, SIZE_MAX / 2);
	// The largest accepted block, rounded and with the rest, still fits.
	EXPECT_GT(TaskBlock::round(largest) + other, largest);
	TaskBlock::checkArgsBlockSize(largest);
	EXPECT_DEATH(TaskBlock::checkArgsBlockSize(largest + 1), "Error: kordo_je_mallocx failed to allocate memory");

	TaskType type("huge");
	type.registerType();
	for (size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - other, largest + 1}) {
		SCOPED_TRACE(size);
		void *args = nullptr, *task = nullptr;
		EXPECT_DEATH(kordo_create_task(&type.info, &type.invocation, nullptr, size, &args, &task, 0, 0),
			"Error: kordo_je_mallocx failed to allocate memory");
	}
}

TEST(TaskSubmissionTest, SubmissionOutsideATaskStopsTheProcess)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	TaskType type("outside");
	type.registerType();
	Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, 8, kordo_if_0_task);
	EXPECT_DEATH(kordo_submit_task(task), "Error: kordo_submit_task must be called from a task");
	// A top-level task has nobody to wait for it inline.
	EXPECT_DEATH(AddTask::submitTask(task, nullptr, false), "!isIf0");
	disposeUnsubmitted(task);

	// Accesses are registered in the domain of a compute place.
	type.info.register_depinfo = [](void *, void *, void *) {};
	Task *declaring = AddTask::createTask(&type.info, &type.invocation, nullptr, 8, 0);
	EXPECT_DEATH(AddTask::submitTask(declaring, nullptr, false), "computePlace != nullptr");
	disposeUnsubmitted(declaring);
}

// 100,000 independent top-level tasks from one creator: each runs exactly
// once, and every block is freed.
class IndependentTasksTest : public ::testing::TestWithParam<size_t> {
};

TEST_P(IndependentTasksTest, EachRunsOnceAndEveryBlockIsFreed)
{
	const size_t count = 100000;
	CountingType type("independent");
	std::vector<std::atomic<int>> slots(count);
	size_t before = MemoryAllocator::getMemoryUsage();
	size_t chunksBefore = BlockPool::getChunkBytes();
	size_t pooledBefore = BlockPool::getBytesInUse();
	size_t base = disposed.load();
	{
		Executor executor(GetParam());
		for (size_t i = 0; i < count; ++i)
			spawn(type, [&slots, i] { slots[i].fetch_add(1, std::memory_order_relaxed); });
		waitForDisposals(base + count);
	}
	for (size_t i = 0; i < count; ++i)
		ASSERT_EQ(slots[i].load(), 1) << "slot " << i;
	// The task blocks come from the block pool, which keeps the chunks it
	// took: every block must be back in it (no worker holds a cache here).
	EXPECT_EQ(BlockPool::getBytesInUse(), pooledBefore);
	// Each block is at least a task object: a lost block of every tenth
	// task would still show far above the slack for unrelated allocations.
	size_t after = MemoryAllocator::getMemoryUsage() - (BlockPool::getChunkBytes() - chunksBefore);
	EXPECT_LT(after, before + (count / 10) * sizeof(Task));
}

INSTANTIATE_TEST_SUITE_P(Threads, IndependentTasksTest, ::testing::Values(1, 4, 8));

// Children submitted from a running task get the child hint; top-level
// tasks none.
TEST(TaskSubmissionTest, HintsOfTopLevelAndChildTasks)
{
	CountingType type("hints");
	std::atomic<int> topHint(-1), childHint(-1);
	size_t base = disposed.load();
	{
		Executor executor(2);
		spawn(type, [&] {
			topHint = WorkerThread::getCurrentTask()->getSchedulingHint();
			spawn(type, [&] { childHint = WorkerThread::getCurrentTask()->getSchedulingHint(); });
		});
		waitForDisposals(base + 2);
	}
	EXPECT_EQ(topHint.load(), NO_HINT);
	EXPECT_EQ(childHint.load(), CHILD_TASK_HINT);
}

// Final and if(0) tasks report their context.
TEST(TaskSubmissionTest, FinalAndSerialContext)
{
	CountingType type("context");
	struct Case {
		size_t flags;
		int final, serial;
	};
	const Case cases[] = {{0, 0, 0}, {kordo_final_task, 1, 1}, {kordo_if_0_task, 0, 1}, {kordo_final_task | kordo_if_0_task, 1, 1}};
	std::vector<std::pair<int, int>> seen(4, {-1, -1});
	size_t base = disposed.load();
	{
		Executor executor(2);
		spawn(type, [&] {
			for (size_t i = 0; i < 4; ++i)
				spawn(type, [&seen, i] { seen[i] = {kordo_in_final(), kordo_in_serial_context()}; }, cases[i].flags);
		});
		waitForDisposals(base + 5);
	}
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(seen[i].first, cases[i].final) << i;
		EXPECT_EQ(seen[i].second, cases[i].serial) << i;
	}
}

// A ready if(0) host task runs on its creator's thread before the
// submission returns, and is disposed of by then.
TEST(TaskSubmissionTest, If0TaskRunsInlineOnTheCreator)
{
	CountingType type("if0");
	std::thread::id creatorThread, childThread;
	bool ranBeforeReturn = false;
	size_t disposedAfterReturn = 0;
	size_t base = disposed.load();
	{
		Executor executor(2);
		spawn(type, [&] {
			creatorThread = std::this_thread::get_id();
			bool ran = false;
			spawn(type, [&] {
				childThread = std::this_thread::get_id();
				ran = true;
			}, kordo_if_0_task);
			ranBeforeReturn = ran;
			disposedAfterReturn = disposed.load();
			// The creator is the current task again.
			EXPECT_FALSE(WorkerThread::getCurrentTask()->isIf0());
		});
		waitForDisposals(base + 2);
	}
	EXPECT_TRUE(ranBeforeReturn);
	EXPECT_EQ(childThread, creatorThread);
	EXPECT_EQ(disposedAfterReturn, base + 1);
}

namespace {
	std::vector<void *> depinfoHandlers;

	void recordDepinfo(void *, void *, void *handler)
	{
		depinfoHandlers.push_back(handler);
	}
}

// Declared accesses are registered with the task as handler; the stand-in
// engine treats them as satisfied, so the task runs.
TEST(TaskSubmissionTest, AccessesAreDeclaredAtSubmission)
{
	CountingType root("depinfo-root");
	CountingType type("depinfo");
	type.info.register_depinfo = recordDepinfo;
	std::atomic<void *> self(nullptr);
	size_t base = disposed.load();
	{
		Executor executor(1);
		spawn(root, [&] {
			spawn(type, [&] { self = WorkerThread::getCurrentTask(); });
		});
		waitForDisposals(base + 2);
	}
	ASSERT_EQ(depinfoHandlers.size(), 1u);
	EXPECT_EQ(depinfoHandlers[0], self.load());
}
