// Creating and running empty independent tasks from one creator, with the
// runtime on 1, 4 and all CPUs of the process: tasks per second and
// nanoseconds per task, from the first creation to the last disposal.  The
// creator is a task, as a program's main function is: an external creator
// thread would compete with the workers for the same CPUs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sched.h>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

namespace {
	std::atomic<long> disposed(0);

	void emptyBody(void *, void *, kordo_address_translation_entry_t *)
	{
	}

	void countDisposal(void *)
	{
		disposed.fetch_add(1, std::memory_order_relaxed);
	}

	struct CreatorArgs {
		kordo_task_info_t *childInfo;
		kordo_task_invocation_info_t *childInvocation;
		long numTasks;
	};

	void createChildren(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		CreatorArgs *args = (CreatorArgs *) argsBlock;
		for (long i = 0; i < args->numTasks; i++) {
			void *childArgs;
			void *child;
			kordo_create_task(args->childInfo, args->childInvocation, nullptr, 0, &childArgs, &child, 0, 0);
			kordo_submit_task(child);
		}
	}

	struct EmptyTaskType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		EmptyTaskType(void (*run)(void *, void *, kordo_address_translation_entry_t *) = emptyBody)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = run;
			implementation.task_type_label = "empty";
			implementation.declaration_source = "TaskThroughputBenchmark.cpp";
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.destroy_args_block = countDisposal;
			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "benchmark";
			kordo_register_task_info(&info);
		}
	};

	// The process's first n CPUs (all when n is 0); false when it has fewer.
	bool restrictTo(size_t n, cpu_set_t &saved)
	{
		sched_getaffinity(0, sizeof(saved), &saved);
		if (n == 0)
			return true;
		if ((size_t) CPU_COUNT(&saved) < n)
			return false;
		cpu_set_t restricted;
		CPU_ZERO(&restricted);
		size_t taken = 0;
		for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < n; cpu++) {
			if (CPU_ISSET(cpu, &saved)) {
				CPU_SET(cpu, &restricted);
				taken++;
			}
		}
		return sched_setaffinity(0, sizeof(restricted), &restricted) == 0;
	}

	void BM_EmptyIndependentTasks(benchmark::State &state)
	{
		const size_t cpus = (size_t) state.range(0);
		const long numTasks = state.range(1);
		cpu_set_t saved;
		if (!restrictTo(cpus, saved)) {
			state.SkipWithError("not enough CPUs");
			return;
		}

		RuntimeTest::start();
		state.counters["cpus"] = (double) CPUManager::getTotalCPUs();

		static EmptyTaskType type;
		static EmptyTaskType creatorType(createChildren);
		for (auto _ : state) {
			// The children and the creator.
			const long before = disposed.load(std::memory_order_relaxed);
			Task *creator = AddTask::createTask(&creatorType.info, &creatorType.invocation, nullptr, sizeof(CreatorArgs), 0, 0, false);
			*(CreatorArgs *) creator->getArgsBlock() = CreatorArgs{&type.info, &type.invocation, numTasks};
			AddTask::submitTask(creator, nullptr, false);
			while (disposed.load(std::memory_order_relaxed) - before < numTasks + 1)
				std::this_thread::sleep_for(std::chrono::microseconds(100));
		}

		RuntimeTest::stop();
		sched_setaffinity(0, sizeof(saved), &saved);

		const double tasks = (double) numTasks * (double) state.iterations();
		state.counters["tasks/s"] = benchmark::Counter(tasks, benchmark::Counter::kIsRate);
		state.counters["ns/task"] = benchmark::Counter(tasks * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
}

// Arguments: CPUs (0: all of the process), tasks per iteration.
BENCHMARK(BM_EmptyIndependentTasks)
	->Args({1, 100000})->Args({4, 100000})->Args({0, 100000})
	->Unit(benchmark::kMillisecond)->UseRealTime();
