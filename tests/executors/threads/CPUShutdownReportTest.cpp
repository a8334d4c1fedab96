#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <InstrumentRecording.hpp>

#include "CPUManagerFixture.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUActivation.hpp"

// Shutting down a CPU that no worker has taken note of yet reports it
// active, exactly once, whoever gets there first.
namespace {
	// The calling thread's reports of a CPU becoming active since its last
	// call.
	size_t takeActiveReports()
	{
		size_t count = 0;
		for (const Instrument::Recording::Event &event : Instrument::Recording::events()) {
			if (event.name == "resumedComputePlace")
				count++;
		}
		Instrument::Recording::clear();
		return count;
	}

	// Plays an inert worker of a CPU on the calling thread for a scope; the
	// fixture deletes the worker.
	struct CurrentWorker {
		WorkerThread &_worker;

		CurrentWorker(CPU *cpu) : _worker(*InertWorkers::play(cpu))
		{
		}

		~CurrentWorker()
		{
			KernelLevelThread::clearCurrentKernelLevelThread();
		}
	};

	TopologySpec twoCPUs()
	{
		TopologySpec spec;
		spec.coresPerNode = 2;
		return spec;
	}
}

typedef CPUManagerFixture CPUShutdownReport;

TEST_F(CPUShutdownReport, OnlyAnEnablingCPUIsReported)
{
	if (!start(twoCPUs(), {0, 1}))
		GTEST_SKIP() << "the host does not have CPUs 0 and 1";
	CPU *cpu = CPUManager::getCPU(0);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	ASSERT_TRUE(cpu->initializeIfNeeded());

	struct Case {
		CPU::activation_status_t before;
		size_t reports;
	};
	const Case cases[] = {
		{CPU::enabling_status, 1},
		{CPU::enabled_status, 0},
		{CPU::disabling_status, 0},
		{CPU::disabled_status, 0},
	};
	for (const Case &c : cases) {
		status.store(c.before);
		takeActiveReports();
		DefaultCPUActivation::shutdownCPU(cpu);
		EXPECT_EQ(status.load(), CPU::shutdown_status) << c.before;
		EXPECT_EQ(takeActiveReports(), c.reports) << c.before;
		// Shut down already: nothing more to report.
		DefaultCPUActivation::shutdownCPU(cpu);
		EXPECT_EQ(takeActiveReports(), 0u) << c.before;
	}
	// The disabled case handed the CPU to the shutdown of the workers.
	EXPECT_EQ(CPUManager::getShutdownCPU(), cpu);
}

// The CPU's worker taking note of the enabling races two shutdowns: one of
// the three reports the CPU active, never two.
TEST_F(CPUShutdownReport, RacingWorkerAndShutdownsReportOnce)
{
	if (!start(twoCPUs(), {0, 1}))
		GTEST_SKIP() << "the host does not have CPUs 0 and 1";
	CPU *cpu = CPUManager::getCPU(0);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	ASSERT_TRUE(cpu->initializeIfNeeded());

	constexpr int rounds = 2000;
	constexpr int racers = 3;
	std::atomic<int> round(-1);
	std::atomic<int> finished(0);
	std::atomic<size_t> reports[rounds];
	for (std::atomic<size_t> &count : reports)
		count.store(0);

	std::vector<std::thread> threads;
	for (int t = 0; t < racers; t++) {
		threads.emplace_back([&, t]() {
			CurrentWorker worker(cpu);
			takeActiveReports();
			for (int r = 0; r < rounds; r++) {
				// Acquire: pairs with the release that opens round r, after
				// the status was reset.
				// The threads share the two CPUs of the process: yield.
				while (round.load(std::memory_order_acquire) < r)
					std::this_thread::yield();
				if (t == 0) {
					const CPU::activation_status_t seen = CPUManager::checkCPUStatusTransitions(&worker._worker);
					EXPECT_TRUE(seen == CPU::enabled_status || seen == CPU::shutdown_status);
				} else {
					DefaultCPUActivation::shutdownCPU(cpu);
				}
				reports[r].fetch_add(takeActiveReports(), std::memory_order_relaxed);
				// Release: pairs with the acquire that waits for the round's end.
				finished.fetch_add(1, std::memory_order_release);
			}
		});
	}
	for (int r = 0; r < rounds; r++) {
		status.store(CPU::enabling_status);
		round.store(r, std::memory_order_release);
		while (finished.load(std::memory_order_acquire) < (r + 1) * racers)
			std::this_thread::yield();
		EXPECT_EQ(status.load(), CPU::shutdown_status);
	}
	for (std::thread &thread : threads)
		thread.join();

	int wrong = 0;
	for (int r = 0; r < rounds; r++) {
		if (reports[r].load() != 1)
			wrong++;
	}
	EXPECT_EQ(wrong, 0);
}
