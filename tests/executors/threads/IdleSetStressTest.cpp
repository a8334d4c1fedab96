// IdleRequestSeesEveryCPUThatParkedWhileServing: a worker parks its CPU
// (cpuBecomesIdle) only while a thread serves the scheduler, and the
// server, after serving, asks for idle CPUs (getIdleCPUs), which takes no
// lock when it reads the idle count as zero.  The interleaving that must
// not lose a CPU: the worker reads the serving flag as set, the server
// clears it and reads the count as zero, and only then the worker marks its
// CPU idle; nobody would ever wake it.  The worker raises the count before
// it reads the flag and the server clears the flag before it reads the
// count, both sequentially consistent, so one of them sees the other.
// Each round three workers race one server's clear and request; afterwards
// every CPU a worker parked must have been handed to the server.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CPUManagerFixture.hpp"

namespace {
	TopologySpec fourCPUs()
	{
		TopologySpec spec;
		spec.coresPerNode = 4;
		return spec;
	}

	// A barrier for a fixed number of threads, reusable round after round.
	class Barrier {
		const unsigned _count;
		std::atomic<unsigned> _arrived{0};
		std::atomic<unsigned> _round{0};

	public:
		explicit Barrier(unsigned count) : _count(count)
		{
		}

		void wait()
		{
			const unsigned round = _round.load(std::memory_order_acquire);
			if (_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == _count) {
				_arrived.store(0, std::memory_order_relaxed);
				_round.fetch_add(1, std::memory_order_release);
			} else {
				while (_round.load(std::memory_order_acquire) == round)
					std::this_thread::yield();
			}
		}
	};
}

typedef CPUManagerFixture IdleSetStress;

TEST_F(IdleSetStress, IdleRequestSeesEveryCPUThatParkedWhileServing)
{
	if (!start(fourCPUs(), {0, 1, 2, 3}))
		GTEST_SKIP() << "the host does not have the CPUs 0-3";
	std::vector<CPU *> cpus = CPUManager::getCPUListReference();
	ASSERT_EQ(cpus.size(), 4u);

	// Every round is four barriers of yielding threads: the emulator and
	// ThreadSanitizer switch threads many times slower.
#if defined(KORDO_TESTS_EMULATED)
	const int rounds = 2000;
#elif defined(__SANITIZE_THREAD__)
	const int rounds = 5000;
#else
	const int rounds = 20000;
#endif
	constexpr unsigned workers = 3;
	Barrier barrier(workers + 1);
	std::atomic<int> parked[workers];
	std::atomic<int> taken[workers];
	for (unsigned w = 0; w < workers; w++) {
		parked[w] = 0;
		taken[w] = 0;
	}
	std::atomic<int> lost(0);

	std::vector<std::thread> threads;
	for (unsigned w = 0; w < workers; w++) {
		threads.emplace_back([&, w] {
			CPU *cpu = cpus[w + 1];
			InertWorkers::play(cpu);
			for (int round = 0; round < rounds; round++) {
				barrier.wait();
				if (manager().cpuBecomesIdle(cpu))
					parked[w].fetch_add(1, std::memory_order_relaxed);
				barrier.wait();
				barrier.wait();
			}
			KernelLevelThread::clearCurrentKernelLevelThread();
		});
	}

	for (int round = 0; round < rounds; round++) {
		setServingTasks(true);
		barrier.wait();
		// Clears the flag while the workers try to park, then asks for
		// whatever they parked, as a server leaving its loop does.
		setServingTasks(false);
		CPU *idle[workers] = {};
		const size_t count = manager().getIdleCPUs(workers, idle);
		for (size_t i = 0; i < count; i++)
			taken[idle[i]->getIndex() - 1].fetch_add(1, std::memory_order_relaxed);
		barrier.wait();
		// Every worker has finished its attempt: none may be idle now.
		CPU *left[workers] = {};
		const size_t remaining = manager().getIdleCPUs(workers, left);
		lost.fetch_add((int) remaining, std::memory_order_relaxed);
		for (size_t i = 0; i < remaining; i++)
			taken[left[i]->getIndex() - 1].fetch_add(1, std::memory_order_relaxed);
		barrier.wait();
	}
	for (std::thread &thread : threads)
		thread.join();

	EXPECT_EQ(lost.load(), 0) << "CPUs parked while serving that the request missed";
	for (unsigned w = 0; w < workers; w++)
		EXPECT_EQ(parked[w].load(), taken[w].load()) << "worker " << w;
}
