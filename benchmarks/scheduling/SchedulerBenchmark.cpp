// Add-then-get through the scheduler front-end: every benchmark thread plays
// the worker of one CPU, hands a ready task to Scheduler::addReadyTask and
// takes one back with Scheduler::getReadyTask.  Runs with 1, 4 and all CPUs
// of the process, over the real host topology and CPU manager.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include <sched.h>
#include <vector>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "kordo/devices.h"
#include "kordo/task-info-registration.h"
#include "memory/numa/NUMAManager.hpp"
#include "scheduling/Scheduler.hpp"
#include "tasks/Task.hpp"

namespace {
	kordo_task_implementation_info_t implementation;
	kordo_task_info_t taskInfo;
	long argsBlock;

	struct Runtime {
		std::vector<std::unique_ptr<WorkerThread>> _workers;
		std::vector<std::unique_ptr<Task>> _tasks;

		Runtime()
		{
			implementation.device_type_id = kordo_host_device;
			implementation.task_type_label = "benchmark";
			taskInfo.implementation_count = 1;
			taskInfo.implementations = &implementation;

			HardwareInfo::initialize();
			ThreadManager::initialize();
			CPUManager::preinitialize();
			NUMAManager::initialize();
			Scheduler::initialize();

			for (CPU *cpu : CPUManager::getCPUListReference()) {
				_workers.emplace_back(new WorkerThread(cpu));
				_tasks.emplace_back(new Task(&argsBlock, sizeof(argsBlock), &taskInfo, nullptr, nullptr,
					Instrument::task_id_t(), 0, TaskDataAccessesInfo(0), nullptr, nullptr));
			}
		}
	};

	Runtime &runtime()
	{
		static Runtime instance;
		return instance;
	}

	// Registration runs during static initialisation, before the runtime
	// may start: count the process's CPUs as the CPU manager will.
	size_t totalCPUs()
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		if (sched_getaffinity(0, sizeof(set), &set) != 0)
			return 1;
		return (size_t) CPU_COUNT(&set);
	}
}

static void BM_AddThenGet(benchmark::State &state)
{
	Runtime &rt = runtime();
	const size_t index = (size_t) state.thread_index();
	WorkerThread *worker = rt._workers[index].get();
	CPU *cpu = worker->getComputePlace();
	Task *task = rt._tasks[index].get();
	size_t empty = 0;

	for (auto _ : state) {
		Scheduler::addReadyTask(task, cpu, NO_HINT);
		// Another thread may take it; keep asking until one comes back.
		Task *got;
		while ((got = Scheduler::getReadyTask(cpu, worker)) == nullptr)
			++empty;
		benchmark::DoNotOptimize(got);
		// Whatever came back is this thread's to add next time.
		task = got;
	}
	rt._tasks[index].release();
	rt._tasks[index].reset(task);

	state.SetItemsProcessed(state.iterations());
	state.counters["empty_gets"] = benchmark::Counter((double) empty, benchmark::Counter::kAvgIterations);
}

static void threadCounts(benchmark::internal::Benchmark *bench)
{
	const int all = (int) totalCPUs();
	for (int threads : {1, 4, all}) {
		if (threads <= all)
			bench->Threads(threads);
	}
	bench->UseRealTime();
}

BENCHMARK(BM_AddThenGet)->Apply(threadCounts);
