#include <gtest/gtest.h>

#include <atomic>
#include <cassert>
#include <random>
#include <thread>
#include <vector>

#include "CPUManagerFixture.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUActivation.hpp"
#include "support/EmulatedTestBuild.hpp"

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
// worker is involved.  That worker never runs here, so it is still on its way
// to the CPU in every later round: the enable that takes the transition then
// leaves the CPU to it, and no further worker is created.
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
		std::atomic<int> accepted(0);
		race([&accepted](int) {
			if (CPUManager::enable(1))
				accepted++;
		});
		ASSERT_EQ(accepted.load(), numThreads);
		ASSERT_EQ(status.load(), CPU::enabling_status);
		ASSERT_EQ(createdThreads(), 1) << "round " << round;

		race([&accepted](int) {
			if (CPUManager::disable(1))
				accepted++;
		});
		ASSERT_EQ(status.load(), CPU::disabled_status);
		ASSERT_EQ(createdThreads(), 1) << "round " << round;
		ASSERT_EQ(ThreadManager::getNumIdleThreads(0), 0u) << "round " << round;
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
	// The played worker is the CPU's first, as the CPU manager gives it.
	ASSERT_TRUE(DefaultCPUActivation::claimVacancy(cpu));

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

namespace {
	// Workers with real threads that play the worker loop without tasks:
	// the thread-creation seam starts each worker the thread manager creates
	// on a loop that applies its CPU's transitions and, while past them,
	// occupies the CPU.  Occupying counts the CPU's occupants and writes the
	// CPU's slot of a plain array, as a worker writes its CPU's per-CPU
	// state, so that ThreadSanitizer also reports two workers on one CPU.
	class OccupyingWorkers {
	public:
		static constexpr size_t maxCPUs = 8;
		static inline std::atomic<int> _occupants[maxCPUs];
		static inline WorkerThread *_occupant[maxCPUs];
		static inline std::atomic<long> _overlaps;
		static inline std::atomic<long> _occupations;

	private:
		static void *body(void *arg)
		{
			WorkerThread *worker = static_cast<WorkerThread *>((KernelLevelThread *) arg);
			worker->setTid(gettid());
			worker->markAsCurrentWorkerThread();
			// The first resume, as a worker waits for it when it starts.
			worker->suspend();
			while (CPUManager::checkCPUStatusTransitions(worker) != CPU::shutdown_status) {
				const size_t index = (size_t) worker->getComputePlace()->getIndex();
				assert(index < maxCPUs);
				if (_occupants[index].fetch_add(1, std::memory_order_relaxed) != 0)
					_overlaps.fetch_add(1, std::memory_order_relaxed);
				for (int i = 0; i < 64; i++) {
					_occupant[index] = worker;
					// Keeps every access: folded, the reads would always
					// find the value just written.
					std::atomic_signal_fence(std::memory_order_seq_cst);
					if (_occupant[index] != worker)
						_overlaps.fetch_add(1, std::memory_order_relaxed);
				}
				_occupants[index].fetch_sub(1, std::memory_order_relaxed);
				_occupations.fetch_add(1, std::memory_order_relaxed);
			}
			ThreadManager::addShutdownThread(worker);
			return nullptr;
		}

		static int create(pthread_t *pthread, const pthread_attr_t *attr, void *(*)(void *), void *arg)
		{
			return pthread_create(pthread, attr, body, arg);
		}

	public:
		static void install()
		{
			for (size_t i = 0; i < maxCPUs; i++) {
				_occupants[i].store(0);
				_occupant[i] = nullptr;
			}
			_overlaps.store(0);
			_occupations.store(0);
			KernelLevelThread::setThreadCreator(create);
		}
	};
}

// Togglers enable and disable every CPU at random while the CPUs' workers,
// real threads, apply the transitions, park on disabled CPUs and are resumed
// by the enables; then the runtime shuts down.  No two workers are ever past
// the transitions on one CPU at once, and every worker leaves at shutdown.
TEST_F(ActivationStress, AtMostOneWorkerPastTheTransitionsPerCPU)
{
	TopologySpec spec;
	spec.coresPerNode = 4;
	if (!start(spec, {0, 1, 2, 3}))
		GTEST_SKIP() << "the host does not have CPUs 0 to 3";
	OccupyingWorkers::install();
	CPUManager::initialize();
	const size_t numCPUs = CPUManager::getTotalCPUs();
	ASSERT_LE(numCPUs, OccupyingWorkers::maxCPUs);

	const int toggles = EmulatedTestBuild ? 2000 : 50000;
	race([numCPUs, toggles](int t) {
		std::minstd_rand random(t + 1);
		for (int i = 0; i < toggles; i++) {
			const size_t id = random() % numCPUs;
			if (random() % 2 == 0)
				EXPECT_TRUE(CPUManager::enable(id));
			else
				EXPECT_TRUE(CPUManager::disable(id));
		}
	});

	CPUManager::shutdownPhase1();
	ThreadManager::shutdownPhase1();
	for (CPU *cpu : CPUManager::getCPUListReference())
		EXPECT_EQ(cpu->getActivationStatus().load(), CPU::shutdown_status);
	EXPECT_EQ(OccupyingWorkers::_overlaps.load(), 0) << "two workers ran on one CPU at once";
	EXPECT_GT(OccupyingWorkers::_occupations.load(), 0);
	EXPECT_EQ((long) ThreadManager::getShutdownThreads().size(), createdThreads());
}
