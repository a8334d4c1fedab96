#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"

// One lock taken by one thread pinned to each CPU of the process's set, as the
// workers take a parent task's access lock while its children finish, with
// and without other busy threads pinned to some of those CPUs (the other jobs
// of a shared machine).  A first-come-first-served lock hands the lock to a
// fixed next waiter; when that waiter's CPU is running someone else, every
// contender spins until the kernel gives the waiter its CPU back, and with
// several shared CPUs such waits follow one another.  A lock that any running
// contender may take keeps going.  Figures: lock/unlock pairs per second,
// summed over the contenders; the argument is the number of busy threads.

namespace {
	constexpr int PairsPerContender = 2000;
	constexpr int MaxContenders = 16;

	std::vector<int> processCPUs()
	{
		std::vector<int> cpus;
		cpu_set_t set;
		CPU_ZERO(&set);
		if (sched_getaffinity(0, sizeof(set), &set) != 0)
			return cpus;
		for (int cpu = 0; cpu < CPU_SETSIZE && (int) cpus.size() < MaxContenders; cpu++) {
			if (CPU_ISSET(cpu, &set))
				cpus.push_back(cpu);
		}
		return cpus;
	}

	void pinTo(int cpu)
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		CPU_SET(cpu, &set);
		pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
	}

	template <typename LOCK>
	void handOver(benchmark::State &state)
	{
		const std::vector<int> cpus = processCPUs();
		const size_t busyThreads = (size_t) state.range(0);
		if (cpus.size() < 2 || busyThreads > cpus.size()) {
			state.SkipWithError("too few CPUs in the process's set");
			return;
		}

		LOCK lock;
		uint64_t counter = 0;
		std::atomic<bool> stop(false);

		// Relaxed: the busy threads only need to see the flag eventually.
		std::vector<std::thread> busy;
		for (size_t i = 0; i < busyThreads; i++) {
			busy.emplace_back([&, i]() {
				pinTo(cpus[i]);
				while (!stop.load(std::memory_order_relaxed))
					;
			});
		}

		for (auto _ : state) {
			std::vector<std::thread> contenders;
			for (int cpu : cpus) {
				contenders.emplace_back([&, cpu]() {
					pinTo(cpu);
					for (int pair = 0; pair < PairsPerContender; pair++) {
						lock.lock();
						counter++;
						lock.unlock();
						// The work between two visits of the parent's lock.
						for (int spin = 0; spin < 100; spin++)
							benchmark::DoNotOptimize(spin);
					}
				});
			}
			for (std::thread &contender : contenders)
				contender.join();
		}

		stop.store(true, std::memory_order_relaxed);
		for (std::thread &thread : busy)
			thread.join();

		benchmark::DoNotOptimize(counter);
		state.SetItemsProcessed(state.iterations() * (int64_t) cpus.size() * PairsPerContender);
		state.counters["contenders"] = (double) cpus.size();
	}

	typedef PaddedSpinLock<64> PaddedSpinLock64;
	typedef PaddedTicketSpinLock<int, 64> PaddedTicketSpinLockInt;
}

// A handful of rounds: with the ticket lock one round can take seconds.
#define HAND_OVER_BENCHMARK(LOCK) \
	BENCHMARK_TEMPLATE(handOver, LOCK)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond)

HAND_OVER_BENCHMARK(PaddedSpinLock64);
HAND_OVER_BENCHMARK(PaddedTicketSpinLockInt);
