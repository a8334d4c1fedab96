#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TaskTestSupport.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/TaskFinalization.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/TaskBlock.hpp"
#include "tasks/Taskloop.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	struct Chunk {
		size_t lower;
		size_t upper;

		bool operator==(const Chunk &other) const
		{
			return lower == other.lower && upper == other.upper;
		}

		bool operator<(const Chunk &other) const
		{
			return lower < other.lower;
		}
	};

	std::ostream &operator<<(std::ostream &stream, const Chunk &chunk)
	{
		return stream << "[" << chunk.lower << ", " << chunk.upper << ")";
	}

	//! What the loop body of the test loops writes to.
	struct LoopRecord {
		size_t base;
		std::vector<std::atomic<uint32_t>> hits;
		std::mutex lock;
		std::vector<Chunk> chunks;
		//! Executors whose bounds record did not have grainsize and
		//! chunksize 0.
		std::atomic<size_t> nonZeroFields;
		std::atomic<size_t> disposals;
		//! The source's arguments block, and whether it was disposed of:
		//! the source goes last, after every executor.
		std::atomic<void *> sourceArgs;
		std::atomic<bool> sourceDisposed;

		LoopRecord(size_t lower, size_t upper) :
			base(lower), hits(upper - lower), nonZeroFields(0), disposals(0), sourceArgs(nullptr), sourceDisposed(false)
		{
		}

		//! Executor threads stop once they find no ready task, which
		//! does not mean the loop has ended.
		void waitForSource()
		{
			while (!sourceDisposed.load())
				std::this_thread::yield();
		}

		std::vector<Chunk> sortedChunks()
		{
			std::lock_guard<std::mutex> guard(lock);
			std::vector<Chunk> sorted = chunks;
			std::sort(sorted.begin(), sorted.end());
			return sorted;
		}
	};

	//! The arguments block the compiler would lay out for a loop: here one
	//! pointer to the record, plus a tag that copies must carry over.
	struct LoopArgs {
		LoopRecord *record;
		uint64_t tag;
	};

	void loopBody(void *argsBlock, void *loopBounds, kordo_address_translation_entry_t *)
	{
		LoopArgs *args = (LoopArgs *) argsBlock;
		kordo_loop_bounds_t *bounds = (kordo_loop_bounds_t *) loopBounds;
		LoopRecord *record = args->record;
		for (size_t i = bounds->lower_bound; i < bounds->upper_bound; ++i)
			record->hits[i - record->base].fetch_add(1, std::memory_order_relaxed);
		if (bounds->grainsize != 0 || bounds->chunksize != 0)
			record->nonZeroFields.fetch_add(1, std::memory_order_relaxed);
		std::lock_guard<std::mutex> guard(record->lock);
		record->chunks.push_back({bounds->lower_bound, bounds->upper_bound});
	}

	void countDisposal(void *argsBlock)
	{
		LoopRecord *record = ((LoopArgs *) argsBlock)->record;
		record->disposals.fetch_add(1);
		if (argsBlock == record->sourceArgs.load())
			record->sourceDisposed.store(true);
	}

	struct LoopType : TaskType {
		explicit LoopType(const char *label) :
			TaskType(label)
		{
			implementation.run = loopBody;
			info.destroy_args_block = countDisposal;
			registerType();
		}
	};

	//! Creates a loop through the C interface and submits it as a top-level
	//! task; returns its handle (the task may be gone once executors run).
	void *submitLoop(LoopType &type, LoopRecord &record, size_t lower, size_t upper, size_t grainsize,
		size_t chunksize = 0, size_t flags = 0)
	{
		void *argsBlock = nullptr;
		void *task = nullptr;
		kordo_create_loop(&type.info, &type.invocation, "loop", sizeof(LoopArgs), &argsBlock, &task,
			flags | kordo_taskloop_task, 0, lower, upper, grainsize, chunksize);
		((LoopArgs *) argsBlock)->record = &record;
		((LoopArgs *) argsBlock)->tag = 0;
		record.sourceArgs.store(argsBlock);
		AddTask::submitTask((Task *) task, nullptr, false);
		return task;
	}

	//! Runs one loop to the end on threads workers and returns its chunks
	//! in order.  Every iteration must have run exactly once, no executor
	//! may have seen a grainsize or chunksize, and the source and every
	//! executor must have been disposed of.
	std::vector<Chunk> runLoop(size_t lower, size_t upper, size_t grainsize, size_t threads = 4, size_t chunksize = 0)
	{
		LoopType type("loop");
		LoopRecord record(lower, upper);
		{
			Executor executor(threads);
			submitLoop(type, record, lower, upper, grainsize, chunksize);
			record.waitForSource();
		}
		for (size_t i = 0; i < upper - lower; ++i) {
			uint32_t hits = record.hits[i].load();
			EXPECT_EQ(hits, 1u) << "iteration " << lower + i;
			if (hits != 1)
				break;
		}
		std::vector<Chunk> chunks = record.sortedChunks();
		EXPECT_EQ(record.nonZeroFields.load(), 0u);
		EXPECT_EQ(record.disposals.load(), chunks.size() + 1);
		return chunks;
	}

	//! The chunks the loop must produce: consecutive, grainsize each, the
	//! last one the remainder.
	std::vector<Chunk> expectedChunks(size_t lower, size_t upper, size_t grainsize)
	{
		std::vector<Chunk> chunks;
		for (size_t start = lower; start < upper; start += std::min(grainsize, upper - start))
			chunks.push_back({start, std::min(start + grainsize, upper)});
		return chunks;
	}
}

struct ChunkCase {
	size_t lower;
	size_t upper;
	size_t grainsize;
	std::vector<Chunk> chunks;
};

class TaskloopChunksTest : public ::testing::TestWithParam<ChunkCase> {
};

// Chunks are carved in order, each of grainsize iterations but the last.
TEST_P(TaskloopChunksTest, ChunkBounds)
{
	const ChunkCase &c = GetParam();
	EXPECT_EQ(runLoop(c.lower, c.upper, c.grainsize), c.chunks);
	EXPECT_EQ(Taskloop::computeNumTasks(c.upper - c.lower, c.grainsize), c.chunks.size());
}

INSTANTIATE_TEST_SUITE_P(Table, TaskloopChunksTest, ::testing::Values(
	ChunkCase{0, 10, 4, {{0, 4}, {4, 8}, {8, 10}}},
	ChunkCase{5, 12, 3, {{5, 8}, {8, 11}, {11, 12}}},
	ChunkCase{0, 10, 5, {{0, 5}, {5, 10}}},
	ChunkCase{0, 10, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}}},
	// A grainsize beyond the range: one chunk of the whole range.
	ChunkCase{0, 10, 25, {{0, 10}}},
	// An empty range: no executor, the body never runs.
	ChunkCase{7, 7, 3, {}},
	// Near the top of the size type: the chunk end must not wrap.
	ChunkCase{std::numeric_limits<size_t>::max() - 5, std::numeric_limits<size_t>::max(), 4,
		{{std::numeric_limits<size_t>::max() - 5, std::numeric_limits<size_t>::max() - 1},
			{std::numeric_limits<size_t>::max() - 1, std::numeric_limits<size_t>::max()}}}));

class TaskloopMillionTest : public ::testing::TestWithParam<size_t> {
};

// A million iterations: each runs exactly once whatever the grainsize.
TEST_P(TaskloopMillionTest, EveryIterationOnce)
{
	const size_t iterations = 1000000;
	size_t grainsize = GetParam();
	std::vector<Chunk> chunks = runLoop(0, iterations, grainsize, 8);
	size_t effective = (grainsize != 0) ? grainsize : std::max(iterations / CPUManager::getTotalCPUs(), (size_t) 1);
	EXPECT_EQ(chunks, expectedChunks(0, iterations, effective));
	EXPECT_EQ(Taskloop::computeNumTasks(iterations, grainsize), chunks.size());
}

INSTANTIATE_TEST_SUITE_P(Grainsizes, TaskloopMillionTest, ::testing::Values(0, 7, 1000, 65536, 999999, 1000000, 3000000));

// Grainsize 0: the iterations spread over all CPUs, at least one each.
TEST(TaskloopTest, DefaultGrainsize)
{
	size_t cpus = CPUManager::getTotalCPUs();
	ASSERT_GT(cpus, 0u);
	struct {
		size_t iterations;
		size_t grainsize;
	} cases[] = {
		{10 * cpus, 10},
		{10 * cpus + cpus - 1, 10},
		// Fewer iterations than CPUs: one iteration per chunk.
		{cpus - 1, 1},
		{1, 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.iterations);
		EXPECT_EQ(runLoop(100, 100 + c.iterations, 0), expectedChunks(100, 100 + c.iterations, c.grainsize));
	}
}

// The chunk count the source's dependency count is scaled by.
TEST(TaskloopTest, ComputeNumTasks)
{
	const size_t max = std::numeric_limits<size_t>::max();
	size_t cpus = CPUManager::getTotalCPUs();
	struct {
		size_t iterations;
		size_t grainsize;
		size_t tasks;
	} cases[] = {
		{0, 4, 0},
		{0, 0, 0},
		{10, 4, 3},
		{12, 4, 3},
		{1, 100, 1},
		{max, 1, max},
		{max, 2, max / 2 + 1},
		{max, max, 1},
		{5 * cpus, 0, cpus},
		{cpus / 2, 0, cpus / 2},
	};
	for (auto &c : cases)
		EXPECT_EQ(Taskloop::computeNumTasks(c.iterations, c.grainsize), c.tasks) << c.iterations << " / " << c.grainsize;
}

namespace {
	// Disposes of a loop task that was never submitted.
	void disposeUnsubmitted(Task *task)
	{
		EXPECT_TRUE(task->markAsReleased());
		TaskFinalization::disposeTask(task);
	}
}

// kordo_create_loop makes a source over the full range with the chunk size
// kept as passed and the grainsize chosen when 0; its block holds a
// Taskloop.
TEST(TaskloopTest, CreatedSource)
{
	LoopType type("source");
	LoopRecord record(0, 0);
	struct {
		size_t lower, upper, grainsize, chunksize, expectedGrainsize;
	} cases[] = {
		{3, 50, 4, 9, 4},
		{0, 8 * CPUManager::getTotalCPUs(), 0, 0, 8},
		{0, 0, 0, 0, 1},
	};
	for (auto &c : cases) {
		void *argsBlock = nullptr, *handle = nullptr;
		kordo_create_loop(&type.info, &type.invocation, "source", sizeof(LoopArgs), &argsBlock, &handle,
			kordo_taskloop_task, (size_t) -1, c.lower, c.upper, c.grainsize, c.chunksize);
		((LoopArgs *) argsBlock)->record = &record;
		Task *task = (Task *) handle;
		ASSERT_NE(task, nullptr);
		EXPECT_EQ(task->getArgsBlock(), argsBlock);
		EXPECT_TRUE(task->isTaskloop());
		EXPECT_TRUE(task->isTaskloopSource());
		Taskloop *loop = (Taskloop *) task;
		EXPECT_EQ(loop->getBounds().lower_bound, c.lower);
		EXPECT_EQ(loop->getBounds().upper_bound, c.upper);
		EXPECT_EQ(loop->getBounds().grainsize, c.expectedGrainsize);
		EXPECT_EQ(loop->getBounds().chunksize, c.chunksize);
		EXPECT_EQ(loop->getIterationCount(), c.upper - c.lower);
		EXPECT_EQ(loop->getMaxChildDependencies(), 0u);
		// Only a source counts child dependencies.
		loop->increaseMaxChildDependencies();
		EXPECT_EQ(loop->getMaxChildDependencies(), 1u);
		EXPECT_EQ((char *) task - (char *) argsBlock, (ptrdiff_t) TaskBlock::round(sizeof(LoopArgs)));
		disposeUnsubmitted(task);
	}
	EXPECT_EQ(record.disposals.load(), 3u);
	EXPECT_GE(TaskBlock::objectSize(kordo_taskloop_task), sizeof(Taskloop));
	EXPECT_LT(TaskBlock::objectSize(0), TaskBlock::objectSize(kordo_taskloop_task));
}

// A task made with the loop flag but never initialised is an executor: it
// does not count child dependencies and answers false as a source.
TEST(TaskloopTest, ExecutorIsNoSource)
{
	LoopType type("executor");
	LoopRecord record(0, 0);
	Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, sizeof(LoopArgs), kordo_taskloop_task);
	((LoopArgs *) task->getArgsBlock())->record = &record;
	Taskloop *loop = (Taskloop *) task;
	EXPECT_FALSE(loop->isTaskloopSource());
	loop->increaseMaxChildDependencies();
	EXPECT_EQ(loop->getMaxChildDependencies(), 0u);
	EXPECT_EQ(loop->getBounds().lower_bound, 0u);
	EXPECT_EQ(loop->getBounds().upper_bound, 0u);
	disposeUnsubmitted(task);

	// A plain task is never a loop source either.
	TaskType plain("plain");
	plain.registerType();
	Task *other = AddTask::createTask(&plain.info, &plain.invocation, nullptr, 8, 0);
	EXPECT_FALSE(other->isTaskloopSource());
	EXPECT_FALSE(other->isTaskloop());
	disposeUnsubmitted(other);
}

namespace {
	std::atomic<size_t> dependencyCalls(0);
	kordo_loop_bounds_t lastDependencyBounds;
	void *lastDependencyHandler = nullptr;

	void recordDependencies(void *, void *loopBounds, void *handler)
	{
		dependencyCalls.fetch_add(1);
		lastDependencyBounds = *(kordo_loop_bounds_t *) loopBounds;
		lastDependencyHandler = handler;
	}
}

// register_depinfo receives the task's own range: the source the whole
// loop.
TEST(TaskloopTest, DependenciesSeeTheRange)
{
	LoopType type("dependencies");
	type.info.register_depinfo = recordDependencies;
	LoopRecord record(0, 0);
	void *argsBlock = nullptr, *handle = nullptr;
	kordo_create_loop(&type.info, &type.invocation, "deps", sizeof(LoopArgs), &argsBlock, &handle,
		kordo_taskloop_task, 1, 10, 30, 4, 0);
	((LoopArgs *) argsBlock)->record = &record;
	Task *task = (Task *) handle;
	task->registerDependencies(false);
	EXPECT_EQ(dependencyCalls.load(), 1u);
	EXPECT_EQ(lastDependencyBounds.lower_bound, 10u);
	EXPECT_EQ(lastDependencyBounds.upper_bound, 30u);
	EXPECT_EQ(lastDependencyHandler, handle);
	disposeUnsubmitted(task);
}

namespace {
	//! Arguments blocks of the duplication tests: a tag, and whether the
	//! block came from duplicate_args_block.
	std::atomic<size_t> duplications(0);

	void duplicateArgs(const void *source, void **destination)
	{
		duplications.fetch_add(1);
		LoopArgs *copy;
		if (*destination == nullptr) {
			// A preallocated source: the duplicate is the program's own.
			copy = new LoopArgs;
			*destination = copy;
		} else {
			copy = (LoopArgs *) *destination;
		}
		*copy = *(const LoopArgs *) source;
		copy->tag = ((const LoopArgs *) source)->tag + 1;
	}

	std::atomic<size_t> tagMismatches(0);
	uint64_t expectedTag = 0;

	void taggedBody(void *argsBlock, void *loopBounds, kordo_address_translation_entry_t *translationTable)
	{
		if (((LoopArgs *) argsBlock)->tag != expectedTag)
			tagMismatches.fetch_add(1);
		loopBody(argsBlock, loopBounds, translationTable);
	}

	void freePreallocated(void *argsBlock)
	{
		countDisposal(argsBlock);
		delete (LoopArgs *) argsBlock;
	}
}

// Executors' arguments blocks: a byte copy without duplicate_args_block,
// the callback's copy with it, and the callback's own block when the
// source's block was preallocated.
TEST(TaskloopTest, ExecutorArgumentsBlocks)
{
	struct {
		bool duplicate;
		bool preallocated;
		uint64_t tag;
	} cases[] = {
		{false, false, 7},
		{true, false, 8},
		{true, true, 8},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.duplicate * 2 + c.preallocated);
		LoopType type("args");
		type.implementation.run = taggedBody;
		if (c.duplicate)
			type.info.duplicate_args_block = duplicateArgs;
		if (c.preallocated)
			type.info.destroy_args_block = freePreallocated;
		LoopRecord record(0, 10);
		duplications.store(0);
		tagMismatches.store(0);
		expectedTag = c.tag;

		LoopArgs *mine = c.preallocated ? new LoopArgs : nullptr;
		void *argsBlock = mine;
		void *handle = nullptr;
		{
			Executor executor(2);
			kordo_create_loop(&type.info, &type.invocation, "args", sizeof(LoopArgs), &argsBlock, &handle,
				kordo_taskloop_task | (c.preallocated ? kordo_preallocated_args_block : 0), 0, 0, 10, 3, 0);
			if (c.preallocated) {
				EXPECT_EQ(argsBlock, (void *) mine);
			}
			((LoopArgs *) argsBlock)->record = &record;
			((LoopArgs *) argsBlock)->tag = 7;
			record.sourceArgs.store(argsBlock);
			AddTask::submitTask((Task *) handle, nullptr, false);
			record.waitForSource();
		}
		EXPECT_EQ(record.sortedChunks(), expectedChunks(0, 10, 3));
		EXPECT_EQ(duplications.load(), c.duplicate ? 4u : 0u);
		EXPECT_EQ(tagMismatches.load(), 0u);
		EXPECT_EQ(record.disposals.load(), 5u);
	}
}

// Loops created from inside a running task: the loop is a child like any
// other, and loops may nest.
TEST(TaskloopTest, NestedLoops)
{
	LoopType inner("inner");
	const size_t outerIterations = 16, innerIterations = 1000;
	std::vector<std::unique_ptr<LoopRecord>> records;
	for (size_t i = 0; i < outerIterations; ++i)
		records.emplace_back(new LoopRecord(0, innerIterations));
	TaskType outer("outer");
	outer.info.destroy_args_block = destroyOwnedBody;
	outer.registerType();
	std::atomic<size_t> started(0);
	{
		Executor executor(4);
		for (size_t i = 0; i < outerIterations; ++i) {
			spawn(outer, [&, i] {
				started.fetch_add(1);
				void *argsBlock = nullptr, *handle = nullptr;
				kordo_create_loop(&inner.info, &inner.invocation, "inner", sizeof(LoopArgs), &argsBlock, &handle,
					kordo_taskloop_task, 0, 0, innerIterations, 37, 0);
				((LoopArgs *) argsBlock)->record = records[i].get();
				records[i]->sourceArgs.store(argsBlock);
				kordo_submit_task(handle);
			});
		}
		for (size_t i = 0; i < outerIterations; ++i)
			records[i]->waitForSource();
	}
	EXPECT_EQ(started.load(), outerIterations);
	for (size_t i = 0; i < outerIterations; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(records[i]->sortedChunks(), expectedChunks(0, innerIterations, 37));
		for (size_t j = 0; j < innerIterations; ++j)
			ASSERT_EQ(records[i]->hits[j].load(), 1u) << j;
		EXPECT_EQ(records[i]->disposals.load(), records[i]->chunks.size() + 1);
	}
}

TEST(TaskloopDeathTest, RefusedLoops)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	LoopType type("refused");
	void *args = nullptr, *task = nullptr;
	EXPECT_DEATH(kordo_create_loop(&type.info, &type.invocation, nullptr, 8, &args, &task,
		kordo_taskloop_task | kordo_taskfor_task, 0, 0, 10, 1, 0), "Taskfor no longer supported");
	EXPECT_DEATH(kordo_create_loop(&type.info, &type.invocation, nullptr, 8, &args, &task,
		kordo_taskloop_task, 0, 10, 5, 1, 0), "Task loop lower bound 10 is above its upper bound 5");

	TaskType cuda("cuda", kordo_cuda_device);
	cuda.registerType();
	EXPECT_DEATH(kordo_create_loop(&cuda.info, &cuda.invocation, nullptr, 8, &args, &task,
		kordo_taskloop_task, 0, 0, 10, 1, 0), "No hardware associated for task device type 1");

	EXPECT_DEATH(kordo_create_loop(&type.info, &type.invocation, nullptr, 8, &args, &task,
		0, 0, 0, 10, 1, 0), "kordo_create_loop called without kordo_taskloop_task in its flags");
	type.info.implementation_count = 2;
	EXPECT_DEATH(kordo_create_loop(&type.info, &type.invocation, nullptr, 8, &args, &task,
		kordo_taskloop_task, 0, 0, 10, 1, 0), "kordo_create_loop called with a task_info of 2 implementations; exactly one is supported");
}
