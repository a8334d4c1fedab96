#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "executors/threads/CPUThreadingModelData.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "lowlevel/ThreadSanitizer.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace RuntimeTest;

namespace {
	// A token handed round a ring of tasks.  Each slot says whether its task
	// waits for the token or the token is already there; whichever of the
	// task and the passer comes second sees the other's mark, so a task
	// blocks only when somebody will unblock it.
	enum : int { EMPTY = 0, WAITING = 1, TOKEN = 2 };

	struct Ring {
		std::vector<std::atomic<int>> state;
		std::vector<std::atomic<void *>> context;
		std::atomic<long> passes;
		std::atomic<long> blocked;

		explicit Ring(size_t size) : state(size), context(size), passes(0), blocked(0)
		{
		}

		//! The calling task waits for the token of slot i.
		void await(size_t i)
		{
			// Release: the passer that sees WAITING reads the context.
			context[i].store(kordo_get_current_blocking_context(), std::memory_order_relaxed);
			if (state[i].exchange(WAITING, std::memory_order_acq_rel) != TOKEN) {
				blocked.fetch_add(1, std::memory_order_relaxed);
				kordo_block_current_task(nullptr);
			}
			state[i].store(EMPTY, std::memory_order_relaxed);
		}

		//! Hands the token to slot i.
		void pass(size_t i)
		{
			passes.fetch_add(1, std::memory_order_relaxed);
			// Acq_rel: pairs with the exchange of await.
			if (state[i].exchange(TOKEN, std::memory_order_acq_rel) == WAITING)
				kordo_unblock_task(context[i].load(std::memory_order_relaxed));
		}
	};

	class BlockingRingTest : public ::testing::TestWithParam<bool> {
	};
}

// 10,000 tasks on two CPUs hand a token round a ring, each blocking until
// its predecessor unblocks it; the first task waits for the token to come
// back round.  Blocked tasks hold no CPU, so the ring completes.  Created
// first to last, few tasks wait at a time; created last to first, nearly
// all of them are blocked at once, each on its own suspended thread.
TEST_P(BlockingRingTest, TenThousandTasksOnTwoCPUs)
{
	constexpr size_t numTasks = 10000;
	const bool lastFirst = GetParam();
#ifdef KORDO_THREAD_SANITIZER
	// ThreadSanitizer keeps fewer live threads than that.
	if (lastFirst)
		GTEST_SKIP() << "needs 10,000 live threads";
#endif

	if (EmulatedTestBuild && lastFirst) {
		// The stacks of all the blocked workers, with their guard pages,
		// have to fit in a 32-bit address space: the test declaration
		// passes a small misc.stack_size to the emulated run.
		const uint64_t stackBytes = CPUThreadingModelData::getDefaultStackSize() + 2 * (uint64_t) sysconf(_SC_PAGESIZE);
		ASSERT_LE(stackBytes * numTasks, (uint64_t) 2 << 30)
			<< "run with KORDO_CONFIG_OVERRIDE=misc.stack_size=128K";
	}

	cpu_set_t saved;
	sched_getaffinity(0, sizeof(saved), &saved);
	cpu_set_t two;
	CPU_ZERO(&two);
	int taken = 0;
	for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; cpu++) {
		if (CPU_ISSET(cpu, &saved)) {
			CPU_SET(cpu, &two);
			taken++;
		}
	}
	ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);

	const long disposedBefore = disposedTasks.load();
	start();
	EXPECT_LE(CPUManager::getAvailableCPUs(), 2);
	{
		Ring ring(numTasks);
		std::vector<int> rounds(numTasks, 0);
		static TaskType type;
		for (size_t n = 0; n < numTasks; n++) {
			const size_t i = lastFirst ? numTasks - 1 - n : n;
			spawn(type, [&ring, &rounds, i]() {
				if (i == 0) {
					ring.pass(1);
				} else {
					ring.await(i);
					ring.pass((i + 1) % numTasks);
				}
				if (i == 0)
					ring.await(0);
				rounds[i]++;
			});
		}
		// Under the emulator most of the time goes into creating the
		// 10,000 threads: more than a minute.
		const auto patience = EmulatedTestBuild ? std::chrono::minutes(10) : std::chrono::minutes(1);
		ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == (long) numTasks; }, patience));
		EXPECT_EQ(ring.passes.load(), (long) numTasks);
		if (lastFirst)
			EXPECT_GT(ring.blocked.load(), (long) numTasks / 2);
		else
			EXPECT_GE(ring.blocked.load(), 1);
		for (size_t i = 0; i < numTasks; i++)
			ASSERT_EQ(rounds[i], 1) << "task " << i;
	}
	stop();
	sched_setaffinity(0, sizeof(saved), &saved);
}

INSTANTIATE_TEST_SUITE_P(CreationOrder, BlockingRingTest, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool> &info) { return info.param ? "LastFirst" : "FirstToLast"; });
