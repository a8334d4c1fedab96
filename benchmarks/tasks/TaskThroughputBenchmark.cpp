// Creating and running empty independent tasks from one creator, with the
// runtime on 1, 4 and all CPUs of the process: tasks per second and
// nanoseconds per task, from the first creation to the last disposal.  The
// creator is a task, as a program's main function is: an external creator
// thread would compete with the workers for the same CPUs.
//
// The program runs itself twice, once with the hardware counters off and
// once with RAPL on over a fake power-capping tree, and ends with both
// figures of every benchmark and their ratio: a task pays nothing for the
// counters when no back-end counts per task.  A second benchmark times the
// facade's per-task operations themselves on a worker.  Arguments go to
// both runs.
//
// Built over the verbose core as well (tasks-empty-throughput-verbose: the
// default areas, the log in a file; BenchInstrumentation.hpp), it counts the
// lines written and, from the second iteration on, the global allocations
// and new log entries.  The null build runs that one too, in the same
// rounds, and ends with what a line costs: the verbose build's time per task
// less the null one's, per line, at 1, 4 and all CPUs, and the ratio of that
// cost at all CPUs to the cost at one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <new>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchInstrumentation.hpp"

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware-counters/FakeSystemTree.hpp"
#include "hardware-counters/HardwareCounters.hpp"
#include "kordo.h"
#include "monitoring/Monitoring.hpp"
#include "support/SystemRoot.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

// Counts every global allocation of the timed iterations.  The replacement
// operators pair malloc with free, which the compiler cannot tell from a
// mismatched pair where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
	std::atomic<bool> countAllocations(false);
	std::atomic<long> allocations(0);
}

void *operator new(size_t size)
{
	if (countAllocations.load(std::memory_order_relaxed))
		allocations.fetch_add(1, std::memory_order_relaxed);
	void *pointer = std::malloc(size == 0 ? 1 : size);
	if (pointer == nullptr)
		throw std::bad_alloc();
	return pointer;
}

void operator delete(void *pointer) noexcept
{
	std::free(pointer);
}

void operator delete(void *pointer, size_t) noexcept
{
	std::free(pointer);
}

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

	// The facade's and the instrumentation's life around the runtime's, in
	// the start-up order.
	//! Monitoring, when "monitoring.enabled" is on, is started at the first
	//! start of the runtime, before the workers (which tell it of their
	//! CPUs at once), and never shut down: its shutdown turns it off for the
	//! rest of the process.  Its CPU records cover every CPU of the host,
	//! whatever each run is restricted to.
	bool monitoringStarted = false;

	void startRuntime()
	{
		BenchInstrumentation::initialize();
		HardwareCounters::preinitialize();
		if (!monitoringStarted) {
			Monitoring::preinitialize();
			Monitoring::initialize((size_t) sysconf(_SC_NPROCESSORS_CONF));
			monitoringStarted = true;
		}
		RuntimeTest::start();
		HardwareCounters::initialize();
		BenchInstrumentation::runtimeStarted();
	}

	void stopRuntime()
	{
		BenchInstrumentation::runtimeStopping();
		RuntimeTest::stopPhase1();
		HardwareCounters::shutdown();
		RuntimeTest::stopPhase2();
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

		startRuntime();
		state.counters["cpus"] = (double) CPUManager::getTotalCPUs();

		static EmptyTaskType type;
		static EmptyTaskType creatorType(createChildren);
		auto runOnce = [&] {
			// The children and the creator.
			const long before = disposed.load(std::memory_order_relaxed);
			Task *creator = AddTask::createTask(&creatorType.info, &creatorType.invocation, nullptr, sizeof(CreatorArgs), 0, 0, false);
			*(CreatorArgs *) creator->getArgsBlock() = CreatorArgs{&type.info, &type.invocation, numTasks};
			AddTask::submitTask(creator, nullptr, false);
			while (disposed.load(std::memory_order_relaxed) - before < numTasks + 1)
				std::this_thread::sleep_for(std::chrono::microseconds(100));
		};
		// Untimed: the runtime's pools and the log's fill up.  The log's pools
		// grow to the most lines in flight between two collections, so the
		// warm-up goes on while a run still adds entries (a few runs at most).
		for (int warmUp = 0; warmUp < 5; warmUp++) {
			const size_t entries = BenchInstrumentation::allocatedEntries();
			runOnce();
			BenchInstrumentation::writtenLines();
			if (warmUp > 0 && BenchInstrumentation::allocatedEntries() == entries)
				break;
		}
		const size_t linesBefore = BenchInstrumentation::writtenLines();
		const size_t entriesBefore = BenchInstrumentation::allocatedEntries();
		allocations.store(0);
		countAllocations.store(true);
		for (auto _ : state)
			runOnce();
		countAllocations.store(false);
		const size_t linesAfter = BenchInstrumentation::writtenLines();
		const size_t entriesAfter = BenchInstrumentation::allocatedEntries();

		stopRuntime();
		sched_setaffinity(0, sizeof(saved), &saved);

		const double tasks = (double) numTasks * (double) state.iterations();
		state.counters["tasks/s"] = benchmark::Counter(tasks, benchmark::Counter::kIsRate);
		state.counters["ns/task"] = benchmark::Counter(tasks * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.counters["allocs/task"] = (double) allocations.load() / tasks;
		if (BenchInstrumentation::verbose) {
			// Those of the timed iterations.
			const double lines = (double) (linesAfter - linesBefore);
			state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
			state.counters["lines/task"] = lines / tasks;
			state.counters["new-entries/line"] = (double) (entriesAfter - entriesBefore) / lines;
		}
	}
}

// Arguments: CPUs (0: all of the process), tasks per iteration.
BENCHMARK(BM_EmptyIndependentTasks)
	->Args({1, 100000})->Args({4, 100000})->Args({0, 100000})
	->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
	//! Seconds of the last task's rounds, and how many tasks have stored
	//! theirs (release: pairs with the acquire of the waiting creator).
	std::atomic<double> roundsSeconds(0.0);
	std::atomic<long> roundsTimed(0);

	// What a task's life asks of the facade at the least, round after
	// round on a worker: submission, leaving its code, returning to it.
	void facadeRounds(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		const long rounds = *(long *) argsBlock;
		Task *task = WorkerThread::getCurrentTask();
		const auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < rounds; i++) {
			HardwareCounters::taskCreated(task, true);
			HardwareCounters::updateTaskCounters(task);
			HardwareCounters::updateRuntimeCounters();
			// Each round reads the flags afresh, as calls spread over a
			// task's life do.
			benchmark::ClobberMemory();
		}
		roundsSeconds.store(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
			std::memory_order_relaxed);
		roundsTimed.fetch_add(1, std::memory_order_release);
	}

	void BM_CounterUpdatesOnAWorker(benchmark::State &state)
	{
		const long rounds = state.range(0);
		cpu_set_t saved;
		if (!restrictTo(1, saved)) {
			state.SkipWithError("no CPU");
			return;
		}
		startRuntime();

		static EmptyTaskType type(facadeRounds);
		for (auto _ : state) {
			const long timed = roundsTimed.load(std::memory_order_relaxed);
			const long before = disposed.load(std::memory_order_relaxed);
			Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, sizeof(long), 0, 0, false);
			*(long *) task->getArgsBlock() = rounds;
			AddTask::submitTask(task, nullptr, false);
			while (roundsTimed.load(std::memory_order_acquire) == timed
				|| disposed.load(std::memory_order_relaxed) - before < 1)
				std::this_thread::sleep_for(std::chrono::microseconds(100));
			state.SetIterationTime(roundsSeconds.load(std::memory_order_relaxed));
		}

		stopRuntime();
		sched_setaffinity(0, sizeof(saved), &saved);
		state.counters["ns/round"] = benchmark::Counter((double) rounds * 1e-9 * (double) state.iterations(),
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
}

// Argument: rounds per iteration.
BENCHMARK(BM_CounterUpdatesOnAWorker)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The back-end comparison links its own main, which traces the process.
#ifndef KORDO_BENCHMARK_EXTERNAL_MAIN
namespace {
	const char *const modeVariable = "KORDO_BENCH_COUNTERS";
	const char *const figuresVariable = "KORDO_BENCH_FIGURES";

	//! The console report, and each benchmark's nanoseconds per task (or
	//! per round), and the verbose build's figures of its lines, into a file
	//! for the parent ("<benchmark> <counter> <value>" lines): the median
	//! when the runs are repeated, else the run's own.
	class FigureReporter : public benchmark::ConsoleReporter {
		std::string _path;
		std::map<std::string, double> _figures;
		std::map<std::string, bool> _fromMedian;

	public:
		explicit FigureReporter(const char *path) : _path((path != nullptr) ? path : "")
		{
		}

		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &run : runs) {
				if (run.error_occurred)
					continue;
				const bool median = (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median");
				if (run.run_type == Run::RT_Aggregate && !median)
					continue;
				const std::string name = run.run_name.str();
				if (!median && _fromMedian[name])
					continue;
				for (const char *counter : {"ns/task", "ns/round", "allocs/task", "lines/task", "lines/s", "new-entries/line"}) {
					auto found = run.counters.find(counter);
					if (found != run.counters.end()) {
						_figures[name + " " + counter] = found->second.value;
						_fromMedian[name] = median;
					}
				}
			}
		}

		void Finalize() override
		{
			ConsoleReporter::Finalize();
			if (_path.empty())
				return;
			std::ofstream file(_path);
			for (const auto &figure : _figures)
				file << figure.first << ' ' << figure.second << '\n';
		}
	};

	//! Appends the figures of the file to figures["<benchmark> <counter>"],
	//! and new benchmark names to order.
	void readFigures(const std::string &path, std::map<std::string, std::vector<double>> &figures,
		std::vector<std::string> &order)
	{
		std::ifstream file(path);
		std::string name, counter;
		double value;
		while (file >> name >> counter >> value) {
			if (std::find(order.begin(), order.end(), name) == order.end())
				order.push_back(name);
			figures[name + " " + counter].push_back(value);
		}
		std::remove(path.c_str());
	}

	double medianOf(std::map<std::string, std::vector<double>> &figures, const std::string &name, const char *counter);

	double median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		const size_t n = values.size();
		return (n % 2 == 1) ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
	}

	double medianOf(std::map<std::string, std::vector<double>> &figures, const std::string &name, const char *counter)
	{
		std::vector<double> const &values = figures[name + " " + counter];
		return values.empty() ? 0.0 : median(values);
	}

	//! Runs this program again (or, for the verbose mode, its build over
	//! the verbose core) with the counters as mode says; false when that
	//! run failed.
	bool runChild(char **argv, const char *mode, const std::string &figures)
	{
		std::fflush(stdout);
		const pid_t child = fork();
		if (child == 0) {
			setenv(modeVariable, mode, 1);
			setenv(figuresVariable, figures.c_str(), 1);
			const char *user = getenv("KORDO_CONFIG_OVERRIDE");
			// The last value of an option wins.
			std::string override = (user != nullptr && user[0] != '\0') ? std::string(user) + "," : std::string();
			override += std::string("hardware_counters.rapl.enabled=") + (std::string(mode) == "rapl" ? "true" : "false");
			setenv("KORDO_CONFIG_OVERRIDE", override.c_str(), 1);
#ifdef KORDO_BENCH_VERBOSE_BUILD
			if (std::string(mode) == "verbose")
				execv(KORDO_BENCH_VERBOSE_BUILD, argv);
#endif
			execv("/proc/self/exe", argv);
			_exit(127);
		}
		int status = 0;
		waitpid(child, &status, 0);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	// The two runs alternate, which one goes first changing every round, so
	// that a change of the machine's load during the run weighs on both;
	// each figure is the median over the rounds (KORDO_BENCH_ROUNDS, 3).
	int runBoth(char **argv)
	{
		const char *roundsText = getenv("KORDO_BENCH_ROUNDS");
		const int rounds = (roundsText != nullptr && atoi(roundsText) > 0) ? atoi(roundsText) : 3;
		char pattern[] = "/tmp/kordo-bench-figures-XXXXXX";
		const char *folder = mkdtemp(pattern);
		if (folder == nullptr)
			return 1;

#ifdef KORDO_BENCH_VERBOSE_BUILD
		const int modeCount = 3;
#else
		const int modeCount = 2;
#endif
		const char *const modes[3] = {"off", "rapl", "verbose"};
		const char *const titles[3] = {
			"hardware counters off", "RAPL on, over a fake power-capping tree",
			"verbose log, default areas, to a file (counters off)"};
		std::map<std::string, std::vector<double>> figures[3];
		std::vector<std::string> order;
		bool ran = true;
		for (int round = 0; round < rounds; round++) {
			for (int turn = 0; turn < modeCount; turn++) {
				// Each round in another order.
				const int m = (turn + round) % modeCount;
				std::printf("%s== Round %d of %d: %s ==\n", (round + turn > 0) ? "\n" : "", round + 1, rounds, titles[m]);
				const std::string path = std::string(folder) + "/" + modes[m];
				ran = runChild(argv, modes[m], path) && ran;
				readFigures(path, figures[m], order);
			}
		}
		rmdir(folder);

		std::printf("\nMedians of %d rounds, nanoseconds per task (per round of facade calls for the updates)\n", rounds);
		std::printf("%-52s %14s %14s %9s\n", "benchmark", "counters off", "RAPL on", "RAPL/off");
		for (const std::string &name : order) {
			const char *counter = (name.find("Tasks") != std::string::npos) ? "ns/task" : "ns/round";
			if (figures[0][name + " " + counter].empty() || figures[1][name + " " + counter].empty())
				continue;
			const double off = medianOf(figures[0], name, counter);
			const double rapl = medianOf(figures[1], name, counter);
			std::printf("%-52s %14.2f %14.2f %9.3f\n", name.c_str(), off, rapl, (off > 0.0) ? rapl / off : 0.0);
		}

		if (modeCount == 3) {
			// A line's cost: what the verbose build adds to a task, per line
			// of the task's.
			std::printf("\nVerbose log against none, medians of %d rounds\n", rounds);
			std::printf("%-44s %12s %12s %10s %10s %8s %11s %12s\n", "benchmark", "none ns/task", "verb ns/task",
				"lines/task", "lines/s", "ns/line", "allocs/line", "entries/line");
			double perLineAtOne = 0.0, perLineAtAll = 0.0;
			for (const std::string &name : order) {
				if (name.find("EmptyIndependentTasks") == std::string::npos || figures[2][name + " lines/task"].empty())
					continue;
				const double none = medianOf(figures[0], name, "ns/task");
				const double verbose = medianOf(figures[2], name, "ns/task");
				const double linesPerTask = medianOf(figures[2], name, "lines/task");
				const double perLine = (linesPerTask > 0.0) ? (verbose - none) / linesPerTask : 0.0;
				if (name.find("/1/") != std::string::npos)
					perLineAtOne = perLine;
				if (name.find("/0/") != std::string::npos)
					perLineAtAll = perLine;
				// The allocations the log adds: the runtime makes its own per task.
				const double allocsPerLine = (linesPerTask > 0.0)
					? (medianOf(figures[2], name, "allocs/task") - medianOf(figures[0], name, "allocs/task")) / linesPerTask : 0.0;
				std::printf("%-44s %12.1f %12.1f %10.2f %10.0f %8.1f %11.4f %12.4f\n", name.c_str(), none, verbose,
					linesPerTask, medianOf(figures[2], name, "lines/s"), perLine, allocsPerLine,
					medianOf(figures[2], name, "new-entries/line"));
			}
			if (perLineAtOne > 0.0) {
				std::printf("Cost per line at all CPUs / at one CPU: %.3f\n", perLineAtAll / perLineAtOne);
			}
		}
		return ran ? 0 : 1;
	}
}

int main(int argc, char **argv)
{
	const char *mode = getenv(modeVariable);
	// The verbose build runs its own benchmarks when started by hand.
	if (mode == nullptr && !BenchInstrumentation::verbose)
		return runBoth(argv);

	// The power-capping tree for RAPL: one zone per package of the host.
	FakeSystemTree tree;
	if (mode != nullptr && std::string(mode) == "rapl") {
		TopologySource::useHost();
		HardwareInfo::initialize();
		const size_t packages = HardwareInfo::getNumPhysicalPackages();
		HardwareInfo::shutdown();
		tree.intelPackages((int) packages);
		SystemRoot::set(tree.root());
	}

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	FigureReporter reporter(getenv(figuresVariable));
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	SystemRoot::set("");
	return 0;
}
#endif // KORDO_BENCHMARK_EXTERNAL_MAIN
