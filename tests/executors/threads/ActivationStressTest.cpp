#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CPUManagerFixture.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUActivation.hpp"

namespace {
	const int numThreads = 8;
	const int numRounds = 200;

	// Runs body(thread index) on numThreads threads released at once.
	template <typename Body>
	void race(Body body)
	{
		std::atomic<bool> go(false);
		std::vector<std::thread> threads;
		for (int t = 0; t < numThreads; t++) {
			threads.emplace_back([&go, &body, t]() {
				while (!go.load(std::memory_order_acquire)) {
				}
				body(t);
			});
		}
		go.store(true, std::memory_order_release);
		for (std::thread &thread : threads)
			thread.join();
	}
}

typedef CPUManagerFixture ActivationStress;

// Many threads enable one disabled CPU at once: exactly one of them takes
// the transition and resumes a worker (a new one: none is parked), the others
// find it enabling.  Then many disable it at once: it ends disabled and no
// worker is involved.
TEST_F(ActivationStress, EachTransitionTakenOnce)
{
	if (!start(TopologySpec(), {0, 1}))
		GTEST_SKIP() << "the host does not have CPUs 0 and 1";
	CPU *cpu = CPUManager::getCPU(1);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	ASSERT_TRUE(cpu->initializeIfNeeded());
	ASSERT_TRUE(CPUManager::disable(1));
	ASSERT_EQ(status.load(), CPU::disabled_status);

	for (int round = 0; round < numRounds; round++) {
		const long before = createdThreads();
		std::atomic<int> accepted(0);
		race([&accepted](int) {
			if (CPUManager::enable(1))
				accepted++;
		});
		ASSERT_EQ(accepted.load(), numThreads);
		ASSERT_EQ(status.load(), CPU::enabling_status);
		ASSERT_EQ(createdThreads() - before, 1) << "round " << round;

		race([&accepted](int) {
			if (CPUManager::disable(1))
				accepted++;
		});
		ASSERT_EQ(status.load(), CPU::disabled_status);
		ASSERT_EQ(createdThreads() - before, 1) << "round " << round;
	}
}

// Enables and disables race with the CPU's own worker applying transitions
// and parking, and finally with shutdown.  The worker always gets a CPU back
// when it parked and leaves once the CPU is shut down.
TEST_F(ActivationStress, WorkerAgainstTogglers)
{
	if (!start(TopologySpec(), {0, 1}))
		GTEST_SKIP() << "the host does not have CPUs 0 and 1";
	CPU *cpu = CPUManager::getCPU(0);
	for (CPU *each : CPUManager::getCPUListReference())
		ASSERT_TRUE(each->initializeIfNeeded());

	std::atomic<bool> workerLeft(false);
	std::thread workerThread([cpu, &workerLeft]() {
		WorkerThread *worker = InertWorkers::play(cpu);
		while (CPUManager::checkCPUStatusTransitions(worker) != CPU::shutdown_status) {
		}
		CPUManager::addShutdownCPU(worker->getComputePlace());
		workerLeft.store(true, std::memory_order_release);
	});

	race([](int t) {
		for (int i = 0; i < 2000; i++) {
			if ((i + t) % 2 == 0)
				EXPECT_TRUE(CPUManager::enable(0));
			else
				EXPECT_TRUE(CPUManager::disable(0));
		}
	});

	CPUManager::shutdownPhase1();
	EXPECT_EQ(cpu->getActivationStatus().load(), CPU::shutdown_status);
	// An enable that found nobody parked (the worker was between giving up
	// the CPU and parking) created a worker that has no thread here.  Such a
	// worker would own the CPU while the real one stays parked, and would
	// free it as it left: without that, nothing ever wakes the real worker.
	if (createdThreads() > 0)
		CPUManager::addShutdownCPU(cpu);
	// Hand free CPUs to parked workers until the real one has left.
	while (!workerLeft.load(std::memory_order_acquire)) {
		CPU *free = CPUManager::getShutdownCPU();
		if (free == nullptr)
			continue;
		WorkerThread *parked = ThreadManager::getIdleThread(free, true);
		if (parked == nullptr)
			CPUManager::addShutdownCPU(free);
		else
			parked->resume(free, true);
	}
	workerThread.join();
}
