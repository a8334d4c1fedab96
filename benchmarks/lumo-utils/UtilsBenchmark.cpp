// The trace utilities run as programs over one generated trace of 2 * 10^6
// events in 16 streams, beside the raw read bandwidth of the same stream
// files read sequentially from the page cache, which no tool can beat:
// - lumotop: decode the headers and merge the streams;
// - lumodump: decode, merge and describe every event, output to /dev/null;
// - lumosort: a copy of the trace in which every stream has unordered
//   regions (every 100 events, a region of 20 events in reverse clock
//   order), made afresh before each run; its figure is bytes per second.
// Each figure includes the start of the program and the loading of the
// trace.  Every event of the merged trace is a "6Tc" of 20 bytes.  The
// traces go to $TMPDIR (default /tmp) and are removed at the end.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lumo/support/TraceWriter.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int streams = 16;
constexpr int64_t totalEvents = 2000000;
constexpr int64_t regionEvery = 100;
constexpr int64_t regionLength = 20;

class Traces {
public:
	std::string root;
	std::string ordered;
	std::string unordered;
	std::string scratch;
	std::vector<std::string> files;
	int64_t bytes = 0;
	int64_t unorderedBytes = 0;

	Traces()
	{
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumo-utils-bench-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			abort();
		root = pattern;
		ordered = root + "/ordered";
		unordered = root + "/unordered";
		scratch = root + "/scratch";
		int64_t perStream = totalEvents / streams;
		for (int i = 0; i < streams; i++) {
			testtrace::Thread thread;
			thread.tid = i + 1;
			testtrace::writeThread(ordered, thread);
			testtrace::writeThread(unordered, thread);
			std::string folder = testtrace::threadFolder(thread);
			std::string path = ordered + "/" + folder + "/stream.obs";
			files.push_back(path);
			{
				testtrace::StreamFileWriter writer(path);
				for (int64_t k = 0; k < perStream; k++) {
					uint64_t clock = (uint64_t) (k * streams + i + 1);
					writer.add(testtrace::event("6Tc", clock,
						testtrace::fields({testtrace::le<uint32_t>((uint32_t) k), testtrace::le<uint32_t>(1)})));
				}
				writer.close();
			}
			std::string sortPath = unordered + "/" + folder + "/stream.obs";
			testtrace::StreamFileWriter writer(sortPath);
			for (int64_t k = 0; k < perStream; k++) {
				int64_t place = k % regionEvery;
				int64_t order = k;
				if (place == 0)
					writer.add(testtrace::event("OU[", (uint64_t) (k * streams + i)));
				// The first regionLength events after the marker in reverse.
				if (place < regionLength)
					order = k - place + (regionLength - 1 - place);
				uint64_t clock = (uint64_t) (order * streams + i + 1);
				writer.add(testtrace::event("6Tc", clock,
					testtrace::fields({testtrace::le<uint32_t>((uint32_t) k), testtrace::le<uint32_t>(1)})));
				if (place == regionLength - 1)
					writer.add(testtrace::event("OU]", (uint64_t) (k * streams + i + 1)));
			}
			writer.close();
		}
		for (const auto &file : files)
			bytes += (int64_t) fs::file_size(file);
		for (auto &entry : fs::recursive_directory_iterator(unordered)) {
			if (entry.path().filename() == "stream.obs")
				unorderedBytes += (int64_t) entry.file_size();
		}
	}

	~Traces()
	{
		std::error_code ignored;
		fs::remove_all(root, ignored);
	}
};

Traces &traces()
{
	static Traces t;
	return t;
}

// Runs the program with its output to /dev/null; its exit status.
int run(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	std::vector<std::string> copy = args;
	for (auto &arg : copy)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_RawRead(benchmark::State &state)
{
	Traces &t = traces();
	std::vector<char> buffer(1 << 20);
	for (auto _ : state) {
		for (const auto &file : t.files) {
			int fd = open(file.c_str(), O_RDONLY);
			while (read(fd, buffer.data(), buffer.size()) > 0) {
			}
			close(fd);
		}
	}
	state.counters["events/s"] = benchmark::Counter((double) totalEvents, benchmark::Counter::kIsIterationInvariantRate);
	state.counters["bytes/s"] = benchmark::Counter((double) t.bytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Tool(benchmark::State &state, const char *program, bool hex)
{
	Traces &t = traces();
	for (auto _ : state) {
		int status = hex ? run({program, "-x", t.ordered}) : run({program, t.ordered});
		if (status != 0)
			state.SkipWithError("the tool failed");
	}
	state.counters["events/s"] = benchmark::Counter((double) totalEvents, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sort(benchmark::State &state)
{
	Traces &t = traces();
	for (auto _ : state) {
		state.PauseTiming();
		std::error_code ignored;
		fs::remove_all(t.scratch, ignored);
		fs::copy(t.unordered, t.scratch, fs::copy_options::recursive);
		state.ResumeTiming();
		if (run({LUMOSORT_PROGRAM, t.scratch}) != 0)
			state.SkipWithError("lumosort failed");
	}
	state.counters["bytes/s"] = benchmark::Counter((double) t.unorderedBytes, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, lumotop, LUMOTOP_PROGRAM, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, lumodump, LUMODUMP_PROGRAM, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, lumodump_hex, LUMODUMP_PROGRAM, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->UseRealTime();
