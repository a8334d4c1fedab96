// The classic shapes on every CPU: a long chain over one region, a fan-out
// and fan-in, and a blocked stencil whose result must equal the sequential
// one.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestExecutor.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"

using namespace DependencyTest;

// Each test gives runProgram a submitter that creates tasks under one root, whose bodies work on
// plain memory that only the declared accesses protect. A missing dependency can therefore show as
// a wrong value or count, checked once runProgram returns. It returns only after the root's
// taskwait, which lets the bodies capture the test's locals by reference.
DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

namespace {
	size_t workers()
	{
		// Eight CPUs give 7 workers; one CPU, or the 0 that hardware_concurrency returns when it
		// cannot tell, gives 1.
		unsigned cpus = std::thread::hardware_concurrency();
		return (cpus > 1) ? cpus - 1 : 1;
	}

	//! Runs submitter(executor, root) under a root that then waits and ends,
	//! and checks that every task and access object went away.
	template <typename SubmitterType>
	void runProgram(SubmitterType submitter)
	{
		// Taken before the executor and the root exist, so that objects alive from elsewhere do
		// not count.
		long liveObjects = DataAccessAccounting::liveObjects();
		TestExecutor executor(workers());
		Task *root = executor.createRoot();
		submitter(executor, root);
		executor.taskwait(root);
		executor.finishRoot(root);
		executor.stop();
		EXPECT_EQ(executor.disposed(), executor.created());
		// The root is freed by hand, before the counts are compared, or anything it still holds
		// would look left over.
		destroyTask(root);
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	TaskArgs *task(std::vector<Declaration> declarations, body_t body)
	{
		TaskArgs *args = new TaskArgs();
		args->_declarations = std::move(declarations);
		args->_body = std::move(body);
		return args;
	}

	TEST(DependencyShapes, ChainOfOneHundredThousandTasks)
	{
		const long length = 100000;
		static long value;
		value = 0;
		std::atomic<long> outOfOrder(0);
		runProgram([&](TestExecutor &executor, Task *root) {
			for (long i = 0; i < length; i++) {
				executor.submit(root, task({inout(&value, sizeof(value))}, [i, &outOfOrder](Task *, TaskArgs &) {
					// Task i must find what task i - 1 left: task 0 finds 0 and leaves 1, task 1
					// finds 1. The plain accesses to value rely on the inout chain alone.
					if (value != i)
						outOfOrder.fetch_add(1, std::memory_order_relaxed);
					value = i + 1;
				}));
			}
		});
		EXPECT_EQ(value, length);
		EXPECT_EQ(outOfOrder.load(), 0);
	}

	TEST(DependencyShapes, FanOutAndFanIn)
	{
		const int readers = 2000;
		static int shared;
		static std::atomic<int> readersDone;
		shared = 0;
		readersDone = 0;
		std::atomic<int> wrongReads(0);
		int seenByLastWriter = -1;
		runProgram([&](TestExecutor &executor, Task *root) {
			executor.submit(root, task({out(&shared, sizeof(shared))}, [](Task *, TaskArgs &) { shared = 42; }));
			for (int i = 0; i < readers; i++) {
				executor.submit(root, task({in(&shared, sizeof(shared))}, [&wrongReads](Task *, TaskArgs &) {
					if (shared != 42)
						wrongReads.fetch_add(1, std::memory_order_relaxed);
					readersDone.fetch_add(1, std::memory_order_relaxed);
				}));
			}
			executor.submit(root, task({inout(&shared, sizeof(shared))}, [&seenByLastWriter](Task *, TaskArgs &) {
				// The dependencies give the order, so a relaxed load will do; a count below 2000
				// means the writer started before some reader was done.
				seenByLastWriter = readersDone.load(std::memory_order_relaxed);
				shared = 0;
			}));
		});
		EXPECT_EQ(wrongReads.load(), 0);
		EXPECT_EQ(seenByLastWriter, readers);
	}

	TEST(DependencyShapes, BlockedStencilMatchesSequentialOrder)
	{
		const int blocks = 12;
		const int iterations = 6;
		const int blockSize = 16;
		std::vector<long> grid(blocks * blocks * blockSize, 1);
		std::vector<long> expected = grid;

		auto at = [&](std::vector<long> &g, int i, int j) { return &g[(i * blocks + j) * blockSize]; };
		// In place, reading the neighbours as they stand: only the order of
		// the sequential program gives this result.
		auto update = [&](std::vector<long> &g, int i, int j) {
			long sum = 0;
			const int di[] = {-1, 1, 0, 0};
			const int dj[] = {0, 0, -1, 1};
			for (int k = 0; k < 4; k++) {
				int ni = i + di[k], nj = j + dj[k];
				if ((ni >= 0) && (ni < blocks) && (nj >= 0) && (nj < blocks))
					sum += at(g, ni, nj)[0];
			}
			long *block = at(g, i, j);
			// With every element 1, block (0, 0) has two neighbours and its first element becomes
			// 3 + 2 + 0 = 5. Block (0, 1) then sums 1 + 5 + 1 = 7 and gets 10; run before (0, 0)
			// it would sum 3 and get 6.
			for (int e = 0; e < blockSize; e++)
				block[e] = (block[e] * 3 + sum + e) % 1000003;
		};

		for (int t = 0; t < iterations; t++)
			for (int i = 0; i < blocks; i++)
				for (int j = 0; j < blocks; j++)
					update(expected, i, j);

		runProgram([&](TestExecutor &executor, Task *root) {
			const size_t bytes = blockSize * sizeof(long);
			for (int t = 0; t < iterations; t++) {
				for (int i = 0; i < blocks; i++) {
					for (int j = 0; j < blocks; j++) {
						// Must name what update touches: the block itself and each neighbour
						// inside the grid, so a corner block declares three accesses. Leaving a
						// neighbour out would let its writer run at the same time.
						std::vector<Declaration> declarations = {inout(at(grid, i, j), bytes)};
						if (i > 0)
							declarations.push_back(in(at(grid, i - 1, j), bytes));
						if (i < blocks - 1)
							declarations.push_back(in(at(grid, i + 1, j), bytes));
						if (j > 0)
							declarations.push_back(in(at(grid, i, j - 1), bytes));
						if (j < blocks - 1)
							declarations.push_back(in(at(grid, i, j + 1), bytes));
						executor.submit(root, task(declarations, [&, i, j](Task *, TaskArgs &) { update(grid, i, j); }));
					}
				}
			}
		});
		EXPECT_EQ(grid, expected);
	}
}
