// A sum reduction over 10^6 doubles in tasks of 10^3 elements: the runtime
// with its workers on every CPU of the process (private slots, address
// translation, combination at the taskwait), next to GCC's OpenMP tasks with
// task_reduction / in_reduction for the same program, in the same run.  A
// sequential loop gives the figure of the work alone.  The creator is a
// task of the runtime, as a program's main function is.

#include <benchmark/benchmark.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "dependencies/linear-regions-fragmented/ReductionSpecific.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "kordo/dependencies.h"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

namespace {
	// Must be a multiple of BLOCK: both task loops step by BLOCK and each task reads a full block,
	// so a remainder would send the last one past the end of values. Here there are 1000 tasks.
	constexpr long ELEMENTS = 1000000;
	constexpr long BLOCK = 1000;

	std::vector<double> values(ELEMENTS);

	void fill()
	{
		// Small whole numbers keep each partial sum exact in a double, so the order in which
		// blocks are combined cannot change the result and the checks can compare with !=. The
		// total is 142857 full cycles of 21, plus a final 0: 2999997.
		for (long i = 0; i < ELEMENTS; i++)
			values[i] = (double) (i % 7);
	}

	double expected()
	{
		double sum = 0;
		for (long i = 0; i < ELEMENTS; i++)
			sum += (double) (i % 7);
		return sum;
	}

	// The runtime's program.
	alignas(64) double runtimeSum;
	std::atomic<bool> creatorDone(false);

	struct BlockArgs {
		const double *first;
		double *sum;
	};

	void initializeSum(void *priv, void *, size_t size)
	{
		// All-zero bytes are the double 0.0, the neutral value of addition. The size is in bytes.
		memset(priv, 0, size);
	}

	void combineSum(void *out, void *in, size_t size)
	{
		// Adds to what out already holds; 8 bytes make one element.
		for (size_t i = 0; i < size / sizeof(double); i++)
			((double *) out)[i] += ((double *) in)[i];
	}

	// Declares only the reduction on the sum. The elements read are not declared, which holds
	// because values is filled before any task exists.
	void declareSum(void *argsBlock, void *, void *handler)
	{
		BlockArgs *args = (BlockArgs *) argsBlock;
		kordo_register_region_reduction_depinfo1(RED_TYPE_DOUBLE + RED_OP_ADDITION, 0, handler, 0, "sum",
			args->sum, (int) sizeof(double), 0, (int) sizeof(double));
	}

	void sumBlock(void *argsBlock, void *, kordo_address_translation_entry_t *table)
	{
		BlockArgs *args = (BlockArgs *) argsBlock;
		// As the compiler does: the private copy in place of the argument.
		double *sum = (double *) (table[0].device_address + ((size_t) args->sum - table[0].local_address));
		// Summed locally so that the private copy is touched once per block. It is added to, not
		// assigned, as the copy may already hold other blocks' sums.
		double local = 0;
		for (long i = 0; i < BLOCK; i++)
			local += args->first[i];
		*sum += local;
	}

	void createBlocks(void *, void *, kordo_address_translation_entry_t *);

	// The infos point at members of the same object, so it must stay at one address once
	// constructed.
	struct TaskTypes {
		void (*initializers[1])(void *, void *, size_t) = {initializeSum};
		void (*combiners[1])(void *, void *, size_t) = {combineSum};
		kordo_task_implementation_info_t blockImplementation;
		kordo_task_info_t blockInfo;
		kordo_task_implementation_info_t creatorImplementation;
		kordo_task_info_t creatorInfo;
		kordo_task_invocation_info_t invocation;

		TaskTypes()
		{
			blockImplementation = kordo_task_implementation_info_t();
			blockImplementation.device_type_id = kordo_host_device;
			blockImplementation.run = sumBlock;
			blockImplementation.task_type_label = "sum-block";
			blockImplementation.declaration_source = "ReductionBenchmark.cpp";
			blockInfo = kordo_task_info_t();
			blockInfo.num_symbols = 1;
			blockInfo.register_depinfo = declareSum;
			blockInfo.implementation_count = 1;
			blockInfo.implementations = &blockImplementation;
			blockInfo.reduction_initializers = initializers;
			blockInfo.reduction_combiners = combiners;
			kordo_register_task_info(&blockInfo);

			// Copied for the device type and source; run and the label are then replaced. The
			// creator's info leaves its dependency fields zeroed, as it declares none.
			creatorImplementation = blockImplementation;
			creatorImplementation.run = createBlocks;
			creatorImplementation.task_type_label = "sum-creator";
			creatorInfo = kordo_task_info_t();
			creatorInfo.implementation_count = 1;
			creatorInfo.implementations = &creatorImplementation;
			kordo_register_task_info(&creatorInfo);

			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "benchmark";
		}
	};

	TaskTypes *types = nullptr;

	void createBlocks(void *, void *, kordo_address_translation_entry_t *)
	{
		for (long first = 0; first < ELEMENTS; first += BLOCK) {
			void *argsBlock;
			void *task;
			// The arguments must be written between creation and submission, since a submitted
			// task may start at once.
			kordo_create_task(&types->blockInfo, &types->invocation, nullptr, sizeof(BlockArgs), &argsBlock, &task, 0, 0);
			*(BlockArgs *) argsBlock = BlockArgs {&values[first], &runtimeSum};
			kordo_submit_task(task);
		}
		// The sum is complete only after this wait, so the flag must be set after it.
		kordo_taskwait("sum");
		creatorDone.store(true, std::memory_order_release);
	}

	void BM_RuntimeTaskReduction(benchmark::State &state)
	{
		fill();
		RuntimeTest::start();
		state.counters["cpus"] = (double) CPUManager::getTotalCPUs();
		// Static because the library may call this function several times: the types are
		// registered once, after the first start, and stay alive.
		static TaskTypes taskTypes;
		types = &taskTypes;

		const double reference = expected();
		for (auto _ : state) {
			runtimeSum = 0;
			// Cleared before the creator is submitted, or the wait below would see the previous
			// iteration's true.
			creatorDone.store(false, std::memory_order_relaxed);
			Task *creator = AddTask::createTask(&types->creatorInfo, &types->invocation, nullptr, 0, 0, 0, false);
			AddTask::submitTask(creator, nullptr, false);
			// Acquire pairs with the creator's release after its taskwait.
			while (!creatorDone.load(std::memory_order_acquire))
				std::this_thread::sleep_for(std::chrono::microseconds(50));
			if (runtimeSum != reference) {
				// Leaves the loop, not the function, so the runtime is still stopped.
				state.SkipWithError("wrong sum");
				break;
			}
		}

		RuntimeTest::stop();

		const double tasks = (double) (ELEMENTS / BLOCK) * (double) state.iterations();
		// Rate divides by seconds and invert flips it: 1000 tasks in 1 ms give 1e-6 / 1e-3,
		// inverted to 1000 ns per task.
		state.counters["ns/task"] = benchmark::Counter(tasks * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	void BM_OpenMPTaskReduction(benchmark::State &state)
	{
		fill();
		const double reference = expected();
		state.counters["cpus"] = (double) omp_get_max_threads();
		for (auto _ : state) {
			// One thread creates the tasks and the team runs them. The end of the taskgroup waits
			// for them and combines their copies, so sum is final at the check. Opening the
			// parallel region is part of the time.
			double sum = 0;
#pragma omp parallel
#pragma omp single
			{
#pragma omp taskgroup task_reduction(+ : sum)
				{
					for (long first = 0; first < ELEMENTS; first += BLOCK) {
#pragma omp task in_reduction(+ : sum) firstprivate(first)
						{
							double local = 0;
							for (long i = 0; i < BLOCK; i++)
								local += values[first + i];
							// Inside the task, sum names its private reduction copy.
							sum += local;
						}
					}
				}
			}
			if (sum != reference) {
				state.SkipWithError("wrong sum");
				break;
			}
		}
		const double tasks = (double) (ELEMENTS / BLOCK) * (double) state.iterations();
		state.counters["ns/task"] = benchmark::Counter(tasks * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	void BM_SequentialSum(benchmark::State &state)
	{
		fill();
		for (auto _ : state) {
			double sum = 0;
			for (long i = 0; i < ELEMENTS; i++)
				sum += values[i];
			// Keeps the otherwise unused sum, and so the loop, from being optimized away.
			benchmark::DoNotOptimize(sum);
		}
	}
}

// Wall time, because in the task versions other threads do work that the calling thread's CPU time
// would miss.
BENCHMARK(BM_SequentialSum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RuntimeTaskReduction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMPTaskReduction)->Unit(benchmark::kMillisecond)->UseRealTime();
