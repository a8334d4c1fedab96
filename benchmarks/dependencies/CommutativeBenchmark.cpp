// Commutative updates through the dependency engine and its scoreboard, next
// to GCC's OpenMP tasks with depend(mutexinoutset) for the same programs, in
// the same run.
//
// Two shapes: "one" is many tasks updating one counter (every task competes
// for the same range; only one may run at a time, in any order); "pairs" is
// many tasks each updating two neighbouring blocks of a ring, so that every
// release makes several waiting tasks candidates at once.
//
// "engine" figures drive the engine alone on one thread: tasks are created
// first, untimed, then submitted and finished in the order they become
// ready, so they measure registration, the scoreboard's acquisitions and
// releases, and disposal with no thread hand-over.  "threads" figures run
// the same program on every CPU over the tests' executor (a locked queue,
// not the runtime's scheduler).  "omp" figures are the same programs as
// OpenMP tasks inside one parallel region.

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
	constexpr size_t RING = 64;

	struct alignas(64) Block {
		long _value;
	};

	Block counter;
	Block ring[RING];

	//! The declarations of task i of a shape.
	typedef std::vector<Declaration> (*shape_t)(size_t i);

	std::vector<Declaration> oneShape(size_t)
	{
		return {commutative(&counter, sizeof(counter))};
	}

	std::vector<Declaration> pairsShape(size_t i)
	{
		// Ring neighbours in address order: the last pair wraps to the first block.
		size_t first = i % RING;
		size_t second = (i + 1) % RING;
		return {commutative(&ring[first], sizeof(Block)), commutative(&ring[second], sizeof(Block))};
	}

	//! Every task adds one to each block it declares; the updates of a block
	//! never overlap, so plain additions are exact.
	void update(Task *, TaskArgs &args)
	{
		for (const Declaration &declaration : args._declarations)
			static_cast<Block *>(declaration._start)->_value++;
	}

	// The engine alone, on this thread; it runs each body in place.

	std::deque<Task *> inlineReady;

	void inlineOnReady(Task *task, ComputePlace *, ReadyTaskHint)
	{
		inlineReady.push_back(task);
	}

	void inlineOnRemovable(Task *task)
	{
		disposeTask(task);
	}

	double runEngineInline(shape_t shape, size_t tasks)
	{
		DataAccessRegistration::setReadyTaskHandler(inlineOnReady);
		DataAccessRegistration::setRemovableTaskHandler(inlineOnRemovable);
		MemoryPlace memory(0, kordo_host_device);
		ComputePlace cpu(0, kordo_host_device);
		cpu.addMemoryPlace(&memory);
		Task *root = createTask(nullptr, new TaskArgs());

		std::vector<Task *> created;
		created.reserve(tasks);
		for (size_t i = 0; i < tasks; i++) {
			TaskArgs *args = new TaskArgs();
			args->_declarations = shape(i);
			created.push_back(createTask(root, args));
		}

		auto begin = std::chrono::steady_clock::now();
		for (Task *task : created) {
			if (DataAccessRegistration::registerTaskDataAccesses(task, &cpu, cpu.getDependencyData()))
				inlineReady.push_back(task);
		}
		while (!inlineReady.empty()) {
			Task *task = inlineReady.front();
			inlineReady.pop_front();
			update(task, *static_cast<TaskArgs *>(task->getArgsBlock()));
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
		return std::chrono::duration<double>(end - begin).count();
	}

	double runThreads(shape_t shape, size_t tasks)
	{
		return timeOnWorkers([&](TestExecutor &executor, Task *root) {
			for (size_t i = 0; i < tasks; i++) {
				TaskArgs *args = new TaskArgs();
				args->_declarations = shape(i);
				args->_body = update;
				executor.submit(root, args);
			}
		});
	}

	// The same programs as OpenMP tasks.

	double ompOne(size_t tasks)
	{
		auto begin = std::chrono::steady_clock::now();
#pragma omp parallel
#pragma omp single
		for (size_t i = 0; i < tasks; i++) {
#pragma omp task depend(mutexinoutset : counter)
			{
				counter._value++;
			}
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}

	double ompPairs(size_t tasks)
	{
		auto begin = std::chrono::steady_clock::now();
#pragma omp parallel
#pragma omp single
		for (size_t i = 0; i < tasks; i++) {
			Block *first = &ring[i % RING];
			Block *second = &ring[(i + 1) % RING];
#pragma omp task depend(mutexinoutset : first[0], second[0])
			{
				first->_value++;
				second->_value++;
			}
		}
		auto end = std::chrono::steady_clock::now();
		return std::chrono::duration<double>(end - begin).count();
	}

	//! Whether every update of the last run arrived: a lost update means two
	//! updates of a block overlapped.
	bool exact(size_t runs, size_t tasks, bool pairs)
	{
		if (!pairs)
			return counter._value == (long) (runs * tasks);
		for (const Block &block : ring) {
			if (block._value != (long) (runs * tasks * 2 / RING))
				return false;
		}
		return true;
	}

	//! Runs run(tasks) with the benchmark's argument as the number of tasks,
	//! a multiple of RING so that every block gets as many updates.
	template <typename RunType>
	void measure(benchmark::State &state, bool pairs, RunType run)
	{
		const size_t tasks = (size_t) state.range(0);
		if (tasks % RING != 0) {
			state.SkipWithError("the number of tasks must be a multiple of the ring's size");
			return;
		}
		counter._value = 0;
		for (Block &block : ring)
			block._value = 0;
		size_t runs = 0;
		for (auto _ : state) {
			double seconds = run(tasks);
			state.SetIterationTime(seconds);
			runs++;
		}
		if (!exact(runs, tasks, pairs))
			state.SkipWithError("updates were lost: two updates of a block overlapped");
		state.SetItemsProcessed((int64_t) (state.iterations() * tasks));
		state.counters["ns_per_task"] = benchmark::Counter((double) tasks * (double) state.iterations() * 1e-9,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	void BM_CommutativeOne_engine(benchmark::State &state)
	{
		measure(state, false, [](size_t tasks) { return runEngineInline(oneShape, tasks); });
	}

	void BM_CommutativeOne_threads(benchmark::State &state)
	{
		measure(state, false, [](size_t tasks) { return runThreads(oneShape, tasks); });
	}

	void BM_CommutativeOne_omp(benchmark::State &state)
	{
		measure(state, false, [](size_t tasks) { return ompOne(tasks); });
	}

	void BM_CommutativePairs_engine(benchmark::State &state)
	{
		measure(state, true, [](size_t tasks) { return runEngineInline(pairsShape, tasks); });
	}

	void BM_CommutativePairs_threads(benchmark::State &state)
	{
		measure(state, true, [](size_t tasks) { return runThreads(pairsShape, tasks); });
	}

	void BM_CommutativePairs_omp(benchmark::State &state)
	{
		measure(state, true, [](size_t tasks) { return ompPairs(tasks); });
	}
}

BENCHMARK(BM_CommutativeOne_engine)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommutativeOne_threads)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommutativeOne_omp)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommutativePairs_engine)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommutativePairs_threads)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommutativePairs_omp)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
