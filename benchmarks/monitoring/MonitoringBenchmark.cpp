// One task's monitoring notifications (created, ready, executing, paused,
// body completed, finished) on one thread and on every CPU of the process
// at once: nanoseconds per task on each thread.  Top-level tasks, either of
// one type for all threads, which then meet at that type's lock when they
// fold their tasks in and at its counters, or of a type per thread, which
// share nothing.  The tasks are the tests' small ones: a statistics area
// and what the task monitor reads; the area is reused task after task, as
// a task block would be.
//
// The program runs itself twice, with monitoring off and on, and ends with
// both figures and their ratio at one CPU and at all of them.  Off, each
// notification is one test of the flag; on, the work per task is constant
// and allocates nothing.  With a type per thread the ratio at all CPUs
// should stay close to the one at one CPU; with one type for all, the
// type's spin lock, taken once per task to fold it in, and its counters
// serialise the threads.  Arguments go to both runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monitoring/MonitoringTestSupport.hpp"
#include "monitoring/Monitoring.hpp"
#include "monitoring/MonitoringNotifications.hpp"

namespace {
	size_t processCPUs()
	{
		cpu_set_t set;
		sched_getaffinity(0, sizeof(set), &set);
		return (size_t) CPU_COUNT(&set);
	}

	//! One type per thread, registered before start-up as a program's are.
	std::vector<FakeType *> benchmarkTypes;

	//! The notifications of one task after another on the calling thread,
	//! of the given type.
	void notify(benchmark::State &state, FakeType &type)
	{
		// Each thread its own tasks, made before the timing.
		std::vector<std::unique_ptr<FakeTask>> tasks;
		for (int i = 0; i < 16; i++)
			tasks.emplace_back(new FakeTask(type, nullptr, 1, false));

		size_t next = 0;
		for (auto _ : state) {
			FakeTask *task = tasks[next++ & 15].get();
			Monitoring::taskCreated(task);
			Monitoring::taskChangedStatus(task, ready_status);
			Monitoring::taskChangedStatus(task, executing_status);
			Monitoring::taskChangedStatus(task, paused_status);
			Monitoring::taskCompletedUserCode(task);
			Monitoring::taskFinished(task);
			// The notifications of a task are spread over its life: each
			// one reads the flag afresh.
			benchmark::DoNotOptimize(task);
			benchmark::ClobberMemory();
		}
	}

	//! Every thread's tasks of one type: the threads meet at its lock and
	//! its counters.
	void BM_OneTypeForAll(benchmark::State &state)
	{
		notify(state, *benchmarkTypes[0]);
	}

	//! Each thread's tasks of a type of its own: nothing shared.
	void BM_TypePerThread(benchmark::State &state)
	{
		notify(state, *benchmarkTypes[(size_t) state.thread_index() % benchmarkTypes.size()]);
	}

	const char *const modeVariable = "KORDO_BENCH_MONITORING";
	const char *const figuresVariable = "KORDO_BENCH_FIGURES";

	//! The console report, and each run's nanoseconds per task on a thread
	//! into a file for the parent: the median when repeated.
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
				// The wall time over every thread's iterations: times the
				// threads, the time a task takes on its thread.
				_figures[name] = run.GetAdjustedRealTime() * (double) run.threads;
				_fromMedian[name] = median;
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

	void readFigures(const std::string &path, std::map<std::string, double> &figures, std::vector<std::string> &order)
	{
		std::ifstream file(path);
		std::string name;
		double value;
		while (file >> name >> value) {
			if (std::find(order.begin(), order.end(), name) == order.end())
				order.push_back(name);
			figures[name] = value;
		}
		std::remove(path.c_str());
	}

	bool runChild(char **argv, const char *mode, const std::string &figures)
	{
		std::fflush(stdout);
		const pid_t child = fork();
		if (child == 0) {
			setenv(modeVariable, mode, 1);
			setenv(figuresVariable, figures.c_str(), 1);
			const char *user = getenv("KORDO_CONFIG_OVERRIDE");
			// The last value of an option wins; no files at the end.
			std::string override = (user != nullptr && user[0] != '\0') ? std::string(user) + "," : std::string();
			override += std::string("monitoring.verbose=false,monitoring.wisdom=false,monitoring.enabled=")
				+ (std::string(mode) == "on" ? "true" : "false");
			setenv("KORDO_CONFIG_OVERRIDE", override.c_str(), 1);
			execv("/proc/self/exe", argv);
			_exit(127);
		}
		int status = 0;
		waitpid(child, &status, 0);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	int runBoth(char **argv)
	{
		char pattern[] = "/tmp/kordo-bench-figures-XXXXXX";
		const char *folder = mkdtemp(pattern);
		if (folder == nullptr)
			return 1;

		const char *const modes[2] = {"off", "on"};
		std::map<std::string, double> figures[2];
		std::vector<std::string> order;
		bool ran = true;
		for (int m = 0; m < 2; m++) {
			std::printf("%s== Monitoring %s ==\n", (m > 0) ? "\n" : "", modes[m]);
			const std::string path = std::string(folder) + "/" + modes[m];
			ran = runChild(argv, modes[m], path) && ran;
			readFigures(path, figures[m], order);
		}
		rmdir(folder);

		std::printf("\nNanoseconds per task on each thread\n");
		std::printf("%-52s %12s %12s %9s\n", "benchmark", "off", "on", "on/off");
		for (const std::string &name : order) {
			if (figures[0].count(name) == 0 || figures[1].count(name) == 0)
				continue;
			const double off = figures[0][name];
			const double on = figures[1][name];
			std::printf("%-52s %12.2f %12.2f %9.2f\n", name.c_str(), off, on, (off > 0.0) ? on / off : 0.0);
		}
		return ran ? 0 : 1;
	}
}

int main(int argc, char **argv)
{
	if (getenv(modeVariable) == nullptr)
		return runBoth(argv);

	// The types, registered as a program registers them, then the facade's
	// start-up with one CPU record per CPU of the process.
	const size_t cpus = processCPUs();
	for (size_t i = 0; i < cpus; i++)
		benchmarkTypes.push_back(&FakeType::make(("benchmark-" + std::to_string(i)).c_str(), "MonitoringBenchmark.cpp"));
	Monitoring::preinitialize();
	Monitoring::initialize(cpus);

	benchmark::RegisterBenchmark("BM_OneTypeForAll", BM_OneTypeForAll)->Threads(1)->Threads((int) cpus)->UseRealTime();
	benchmark::RegisterBenchmark("BM_TypePerThread", BM_TypePerThread)->Threads(1)->Threads((int) cpus)->UseRealTime();

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	FigureReporter reporter(getenv(figuresVariable));
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	Monitoring::shutdown();
	return 0;
}
