// Per-task cost of the dependency engine on three shapes, next to GCC's
// OpenMP tasks with depend clauses for the same shapes, in the same run.
//
// "engine" figures drive the engine alone on one thread: every task is
// created first, untimed, then submitted (declared and linked) and run in
// dependency order by finishing it (unregistering its accesses), so they
// measure registration, linking, propagation, removal and disposal with no
// thread hand-over.  "threads"
// figures run the same program on every CPU over the tests' small executor
// (a locked queue, not the runtime's scheduler).  "omp" figures are the
// same programs as OpenMP tasks inside one parallel region.

#include <benchmark/benchmark.h>

#include <omp.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "ExecutorRun.hpp"
#include "dependencies/linear-regions-fragmented/TestExecutor.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

namespace {
	// A program: for every task, its declarations, in program order.
	typedef std::vector<std::vector<Declaration>> program_t;

	alignas(64) long chainValue;
	alignas(64) long fanValue;

	program_t chainProgram(size_t length)
	{
		return program_t(length, std::vector<Declaration> {inout(&chainValue, sizeof(chainValue))});
	}

	program_t fanProgram(size_t readers)
	{
		program_t program;
		program.push_back({out(&fanValue, sizeof(fanValue))});
		for (size_t i = 0; i < readers; i++)
			program.push_back({in(&fanValue, sizeof(fanValue))});
		program.push_back({inout(&fanValue, sizeof(fanValue))});
		return program;
	}

	constexpr int STENCIL_BLOCKS = 32;
	constexpr int STENCIL_ITERATIONS = 10;
	constexpr size_t STENCIL_BLOCK_BYTES = 4096;
	std::vector<char> stencilGrid(STENCIL_BLOCKS * STENCIL_BLOCKS * STENCIL_BLOCK_BYTES);

	char *block(int i, int j)
	{
		return &stencilGrid[(i * STENCIL_BLOCKS + j) * STENCIL_BLOCK_BYTES];
	}

	program_t stencilProgram()
	{
		program_t program;
		for (int t = 0; t < STENCIL_ITERATIONS; t++) {
			for (int i = 0; i < STENCIL_BLOCKS; i++) {
				for (int j = 0; j < STENCIL_BLOCKS; j++) {
					std::vector<Declaration> declarations = {inout(block(i, j), STENCIL_BLOCK_BYTES)};
					if (i > 0)
						declarations.push_back(in(block(i - 1, j), STENCIL_BLOCK_BYTES));
					if (i < STENCIL_BLOCKS - 1)
						declarations.push_back(in(block(i + 1, j), STENCIL_BLOCK_BYTES));
					if (j > 0)
						declarations.push_back(in(block(i, j - 1), STENCIL_BLOCK_BYTES));
					if (j < STENCIL_BLOCKS - 1)
						declarations.push_back(in(block(i, j + 1), STENCIL_BLOCK_BYTES));
					program.push_back(declarations);
				}
			}
		}
		return program;
	}

	// The engine alone, on this thread.

	std::deque<Task *> inlineReady;

	void inlineOnReady(Task *task, ComputePlace *, ReadyTaskHint)
	{
		inlineReady.push_back(task);
	}

	void inlineOnRemovable(Task *task)
	{
		disposeTask(task);
	}

	double runEngineInline(const program_t &program)
	{
		DataAccessRegistration::setReadyTaskHandler(inlineOnReady);
		DataAccessRegistration::setRemovableTaskHandler(inlineOnRemovable);
		MemoryPlace memory(0, kordo_host_device);
		ComputePlace cpu(0, kordo_host_device);
		cpu.addMemoryPlace(&memory);
		Task *root = createTask(nullptr, new TaskArgs());

		// Task creation is the task model's cost, not the engine's.
		std::vector<Task *> tasks;
		tasks.reserve(program.size());
		for (const std::vector<Declaration> &declarations : program) {
			TaskArgs *args = new TaskArgs();
			args->_declarations = declarations;
			tasks.push_back(createTask(root, args));
		}

		auto begin = std::chrono::steady_clock::now();
		for (Task *task : tasks) {
			if (DataAccessRegistration::registerTaskDataAccesses(task, &cpu, cpu.getDependencyData()))
				inlineReady.push_back(task);
		}
		while (!inlineReady.empty()) {
			Task *task = inlineReady.front();
			inlineReady.pop_front();
			task->markAsFinished(&cpu);
			task->setMemoryPlace(&memory);
			DataAccessRegistration::unregisterTaskDataAccesses(task, &cpu, cpu.getDependencyData(), nullptr, true);
			task->setMemoryPlace(nullptr);
			root->finishChild();
			if (task->markAsReleased())
				disposeTask(task);
		}
		root->setMemoryPlace(&memory);
		DataAccessRegistration::unregisterTaskDataAccesses(root, &cpu, cpu.getDependencyData(), nullptr, true);
		auto end = std::chrono::steady_clock::now();
		destroyTask(root);
		// Disposal (which frees the tasks) ran inside the timed part; it is
		// a small share of it.
		return std::chrono::duration<double>(end - begin).count();
	}

	double runThreads(const program_t &program)
	{
		return timeOnWorkers([&](TestExecutor &executor, Task *root) {
			for (const std::vector<Declaration> &declarations : program) {
				TaskArgs *args = new TaskArgs();
				args->_declarations = declarations;
				executor.submit(root, args);
			}
		});
	}

	// The same shapes as OpenMP tasks.

	double ompChain(size_t length)
	{
		auto begin = std::chrono::steady_clock::now();
#pragma omp parallel
#pragma omp single
		for (size_t i = 0; i < length; i++) {
#pragma omp task depend(inout : chainValue)
			{
				benchmark::DoNotOptimize(chainValue);
			}
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}

	double ompFan(size_t readers)
	{
		auto begin = std::chrono::steady_clock::now();
#pragma omp parallel
#pragma omp single
		{
#pragma omp task depend(out : fanValue)
			{
				benchmark::DoNotOptimize(fanValue);
			}
			for (size_t i = 0; i < readers; i++) {
#pragma omp task depend(in : fanValue)
				{
					benchmark::DoNotOptimize(fanValue);
				}
			}
#pragma omp task depend(inout : fanValue)
			{
				benchmark::DoNotOptimize(fanValue);
			}
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}

	double ompStencil()
	{
		auto begin = std::chrono::steady_clock::now();
#pragma omp parallel
#pragma omp single
		for (int t = 0; t < STENCIL_ITERATIONS; t++) {
			for (int i = 0; i < STENCIL_BLOCKS; i++) {
				for (int j = 0; j < STENCIL_BLOCKS; j++) {
					// Edge blocks name themselves where a neighbour is missing,
					// which adds no dependency beyond their own inout.
					char *self = block(i, j);
					[[maybe_unused]] char *up = (i > 0) ? block(i - 1, j) : self;
					[[maybe_unused]] char *down = (i < STENCIL_BLOCKS - 1) ? block(i + 1, j) : self;
					[[maybe_unused]] char *left = (j > 0) ? block(i, j - 1) : self;
					[[maybe_unused]] char *right = (j < STENCIL_BLOCKS - 1) ? block(i, j + 1) : self;
#pragma omp task depend(inout : self[0]) depend(in : up[0], down[0], left[0], right[0])
					{
						benchmark::DoNotOptimize(self[0]);
					}
				}
			}
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}

	template <typename RunType>
	void measure(benchmark::State &state, size_t tasks, RunType run)
	{
		for (auto _ : state) {
			double seconds = run();
			state.SetIterationTime(seconds);
		}
		state.SetItemsProcessed((int64_t) (state.iterations() * tasks));
		state.counters["ns_per_task"] = benchmark::Counter((double) tasks * (double) state.iterations() * 1e-9,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	constexpr size_t CHAIN = 100000;
	constexpr size_t READERS = 10000;
	constexpr size_t STENCIL_TASKS = STENCIL_ITERATIONS * STENCIL_BLOCKS * STENCIL_BLOCKS;

	void BM_Chain_engine(benchmark::State &state)
	{
		program_t program = chainProgram(CHAIN);
		measure(state, CHAIN, [&] { return runEngineInline(program); });
	}

	void BM_Chain_threads(benchmark::State &state)
	{
		program_t program = chainProgram(CHAIN);
		measure(state, CHAIN, [&] { return runThreads(program); });
	}

	void BM_Chain_omp(benchmark::State &state)
	{
		measure(state, CHAIN, [&] { return ompChain(CHAIN); });
	}

	void BM_FanOut_engine(benchmark::State &state)
	{
		program_t program = fanProgram(READERS);
		measure(state, READERS + 2, [&] { return runEngineInline(program); });
	}

	void BM_FanOut_threads(benchmark::State &state)
	{
		program_t program = fanProgram(READERS);
		measure(state, READERS + 2, [&] { return runThreads(program); });
	}

	void BM_FanOut_omp(benchmark::State &state)
	{
		measure(state, READERS + 2, [&] { return ompFan(READERS); });
	}

	void BM_Stencil_engine(benchmark::State &state)
	{
		program_t program = stencilProgram();
		measure(state, STENCIL_TASKS, [&] { return runEngineInline(program); });
	}

	void BM_Stencil_threads(benchmark::State &state)
	{
		program_t program = stencilProgram();
		measure(state, STENCIL_TASKS, [&] { return runThreads(program); });
	}

	void BM_Stencil_omp(benchmark::State &state)
	{
		measure(state, STENCIL_TASKS, [&] { return ompStencil(); });
	}
}

BENCHMARK(BM_Chain_engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain_threads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain_omp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOut_engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOut_threads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOut_omp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stencil_engine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stencil_threads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stencil_omp)->UseManualTime()->Unit(benchmark::kMillisecond);
