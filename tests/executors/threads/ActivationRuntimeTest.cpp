#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace RuntimeTest;

namespace {
	constexpr size_t maxCPUs = 1024;

	// Tasks running on each CPU now, by virtual id.
	std::atomic<int> occupants[maxCPUs];
	std::atomic<long> overlaps(0);
}

// The runtime runs independent tasks while threads enable and disable its
// CPUs at random.  A CPU runs one task at a time, since one worker at a time
// runs on it: two tasks on one CPU at once mean that two workers were
// resumed for it.  Once every CPU is enabled again, every task has run.
TEST(ActivationRuntime, OneTaskAtATimePerCPUWhileCPUsAreToggled)
{
	const long numTasks = EmulatedTestBuild ? 2000 : 20000;
	const int numTogglers = 4;
	const int toggles = EmulatedTestBuild ? 500 : 5000;
	const long disposedBefore = disposedTasks.load();

	start();
	std::vector<size_t> systemIds;
	for (CPU *cpu : CPUManager::getCPUListReference())
		systemIds.push_back(cpu->getSystemCPUId());
	ASSERT_LE(systemIds.size(), maxCPUs);

	std::atomic<bool> go(false);
	std::vector<std::thread> togglers;
	for (int t = 0; t < numTogglers; t++) {
		togglers.emplace_back([&go, &systemIds, toggles, t]() {
			std::minstd_rand random(t + 1);
			while (!go.load(std::memory_order_acquire)) {
			}
			for (int i = 0; i < toggles; i++) {
				const size_t id = systemIds[random() % systemIds.size()];
				if (random() % 2 == 0)
					EXPECT_TRUE(CPUManager::enable(id));
				else
					EXPECT_TRUE(CPUManager::disable(id));
			}
		});
	}

	{
		TaskType type;
		go.store(true, std::memory_order_release);
		for (long i = 0; i < numTasks; i++) {
			spawn(type, []() {
				const size_t index = (size_t) WorkerThread::getCurrentWorkerThread()->getComputePlace()->getIndex();
				if (occupants[index].fetch_add(1, std::memory_order_relaxed) != 0)
					overlaps.fetch_add(1, std::memory_order_relaxed);
				for (volatile int spin = 0; spin < 200; spin = spin + 1) {
				}
				occupants[index].fetch_sub(1, std::memory_order_relaxed);
			});
		}
		for (std::thread &toggler : togglers)
			toggler.join();
		for (size_t id : systemIds)
			EXPECT_TRUE(CPUManager::enable(id));
		ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == numTasks; }));
	}
	stop();
	EXPECT_EQ(overlaps.load(), 0) << "two tasks ran on one CPU at once";
}
