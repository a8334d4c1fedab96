// lumoemu replaying a generated runtime-like trace of 10^7 events: worker
// loops that create, submit and handle tasks inside subsystems, with the
// idle state changing now and then.  Two systems: 16 threads on 16 CPUs, and
// 2,000 threads on 64 CPUs (a CPU track has one input per thread, so
// set-up time and memory grow with CPUs x threads).  Each system is
// replayed without and with -b, each replay in a child process of its own
// so that its peak resident memory is its own.  Beside them the raw read
// bandwidth of the same stream files, as events per second.  The 16-thread
// system is also replayed as a trace of all nine models: each task of the
// runtime comes with a quav task, an OpenMP task, a nest of pindo, MPI and
// dorsk subsystems, a context switch and an FPGA task-library event pair
// (29 events instead of 13), so that its emu_ev_per_s beside the
// runtime-only figure shows what the other models cost per event.
//
// Counters: setup_s (emu_init and emu_connect), emu_ev_per_s (events over
// the replay's seconds, as lumoemu's final report computes it), peak_rss_MB
// of the child, read_ev_per_s and read_MB_per_s; on the 16-thread system
// also bt2_ev_per_s, Babeltrace 2 decoding a CTF trace of the same events
// (babeltrace-decode.py, which writes it with Babeltrace 2's own CTF writer
// once per run, a few minutes for 10^7 events), and emu_over_bt2, the
// ratio (the project's goal is at least 2).  The traces go to $TMPDIR
// (default /tmp), about 170 MB each, and are removed at the end;
// LUMOEMU_BENCH_EVENTS sets another total, LUMOEMU_BENCH_VERBOSE=1 shows
// the emulator's messages, LUMOEMU_BENCH_KEEP=1 keeps the traces (their
// folders are printed) for profiling lumoemu on them.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "emu/Emu.hpp"
#include "emu/Messages.hpp"
#include "lumo/support/TraceWriter.hpp"

namespace fs = std::filesystem;
using testtrace::event;
using testtrace::fields;
using testtrace::le;

namespace {

int64_t totalEvents()
{
	const char *text = getenv("LUMOEMU_BENCH_EVENTS");
	return text != nullptr ? atoll(text) : 10000000;
}

void quiet(const char *, size_t, void *)
{
}

constexpr uint32_t ntypes = 4;

// One process of nthreads threads over ncpus CPUs (thread i on CPU i, the
// rest on the virtual CPU); thread 0 declares the task types first.
class RuntimeTrace {
	std::string _root;
	int64_t _events = 0;
	uint64_t _bytes = 0;

	static std::vector<uint8_t> typeData(uint32_t t, const std::string &label)
	{
		std::vector<uint8_t> data = le<uint32_t>(t);
		data.insert(data.end(), label.begin(), label.end());
		data.push_back(0);
		return data;
	}

public:
	RuntimeTrace(int nthreads, int ncpus, bool allModels = false)
	{
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumoemu-kordo-bench-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			abort();
		_root = pattern;
		if (getenv("LUMOEMU_BENCH_KEEP") != nullptr)
			fprintf(stderr, "trace kept in %s\n", _root.c_str());
		int64_t perThread = totalEvents() / nthreads;
		for (int i = 0; i < nthreads; i++) {
			testtrace::Thread thread;
			thread.tid = i + 1;
			thread.require = {{"kordo", "1.1.0"}};
			if (allModels) {
				thread.require = {{"kordo", "1.1.0"}, {"quav", "2.6.0"}, {"pindo", "1.0.0"}, {"mpi", "1.0.0"},
					{"dorsk", "1.0.0"}, {"kernel", "1.0.0"}, {"openmp", "1.2.1"}, {"mirtu", "1.0.0"}};
				thread.extra = {{"quav.can_breakdown", true}};
			}
			if (i == 0)
				for (int c = 0; c < ncpus; c++)
					thread.cpus.push_back({c, c});
			std::string folder = _root + "/" + testtrace::threadFolder(thread);
			fs::create_directories(folder);
			testtrace::writeFile(folder + "/stream.json", testtrace::metadataTextOf(thread));
			testtrace::StreamFileWriter writer(folder + "/stream.obs");
			uint64_t clock = 100 + (uint64_t) i;
			int64_t written = 0;
			auto add = [&](const testtrace::Event &ev) {
				writer.add(ev);
				clock += (uint64_t) nthreads;
				written++;
			};
			// A physical CPU runs one thread at a time: the threads beyond
			// the first ncpus run on the loom's virtual CPU, as threads that
			// are not workers do.
			int32_t cpu = i < ncpus ? i : -1;
			add(event("OHx", clock, fields({le<int32_t>(cpu), le<int32_t>(-1), le<uint64_t>(0)})));
			if (i == 0) {
				for (uint32_t t = 1; t <= ntypes; t++) {
					std::string label = "task type " + std::to_string(t);
					add(testtrace::jumboEvent("6Yc", clock, typeData(t, label)));
					if (allModels) {
						add(testtrace::jumboEvent("VYc", clock, typeData(t, label)));
						add(testtrace::jumboEvent("POc", clock, typeData(t, label)));
					}
				}
			}
			add(event("6Hw", clock));
			add(event("6W[", clock));
			// 13 events per task, 29 with all models.
			const int64_t perTask = allModels ? 29 : 13;
			int64_t left = perThread - written - 3;
			for (uint32_t k = 0; left >= perTask; k++, left -= perTask) {
				uint32_t id = (uint32_t) i * 100000u + k + 1;
				add(event("6C[", clock));
				add(event("6Tc", clock, fields({le<uint32_t>(id), le<uint32_t>(k % ntypes + 1)})));
				add(event("6C]", clock));
				add(event("6U[", clock));
				add(event("6Sa", clock));
				add(event("6SA", clock));
				add(event("6U]", clock));
				add(event("6Wt", clock));
				add(event("6Tx", clock, le<uint32_t>(id)));
				add(event("6Te", clock, le<uint32_t>(id)));
				add(event("6WT", clock));
				add(event(k % 2 ? "6Pp" : "6Pr", clock));
				add(event("6S@", clock));
				if (!allModels)
					continue;
				uint32_t type = k % ntypes + 1;
				add(event("VTc", clock, fields({le<uint32_t>(id), le<uint32_t>(type)})));
				add(event("VTx", clock, fields({le<uint32_t>(id), le<uint32_t>(0)})));
				add(event("VTe", clock, fields({le<uint32_t>(id), le<uint32_t>(0)})));
				add(event("PPc", clock, fields({le<uint32_t>(id), le<uint32_t>(type)})));
				add(event("PPx", clock, le<uint32_t>(id)));
				add(event("PPe", clock, le<uint32_t>(id)));
				add(event("DC[", clock));
				add(event("MW[", clock));
				add(event("TLp", clock));
				add(event("TLP", clock));
				add(event("MW]", clock));
				add(event("DC]", clock));
				add(event("KCO", clock));
				add(event("KCI", clock));
				add(event("Xse", clock, fields({le<uint64_t>(id), le<uint32_t>(80), le<uint32_t>(0)})));
				add(event("Xse", clock, fields({le<uint64_t>(id), le<uint32_t>(80), le<uint32_t>(1)})));
			}
			add(event("6W]", clock));
			add(event("6HW", clock));
			add(event("OHe", clock));
			writer.close();
			_events += written;
			_bytes += fs::file_size(folder + "/stream.obs");
		}
	}

	~RuntimeTrace()
	{
		if (getenv("LUMOEMU_BENCH_KEEP") != nullptr)
			return;
		std::error_code ignored;
		fs::remove_all(_root, ignored);
	}

	const std::string &root() const
	{
		return _root;
	}

	int64_t events() const
	{
		return _events;
	}

	uint64_t bytes() const
	{
		return _bytes;
	}
};

struct Figures {
	double setup = 0;
	double replay = 0;
	int64_t events = 0;
	long peakKiB = 0;
};

// Replays in a child process; the child's figures come back through a pipe.
Figures replayInChild(const std::string &root, bool breakdown)
{
	int fds[2];
	if (pipe(fds) != 0)
		abort();
	pid_t child = fork();
	if (child == 0) {
		close(fds[0]);
		// LUMOEMU_BENCH_VERBOSE=1 shows the emulator's messages.
		if (getenv("LUMOEMU_BENCH_VERBOSE") == nullptr)
			lumoemu::set_message_sink(quiet, nullptr);
		std::string dir = root;
		char name[] = "lumoemu";
		char b[] = "-b";
		std::vector<char *> argv = {name};
		if (breakdown)
			argv.push_back(b);
		argv.push_back(dir.data());
		argv.push_back(nullptr);
		Figures f;
		double start = lumoemu::get_time();
		auto e = std::make_unique<lumoemu::emu>();
		if (lumoemu::emu_init(e.get(), (int) argv.size() - 1, argv.data()) != 0 || lumoemu::emu_connect(e.get()) != 0)
			_exit(2);
		f.setup = lumoemu::get_time() - start;
		int r;
		while ((r = lumoemu::emu_step(e.get())) == 0) {
		}
		if (r < 0)
			_exit(3);
		f.replay = lumoemu::get_time() - e->stat.start;
		f.events = e->pl.nprocessed;
		if (lumoemu::emu_finish(e.get()) != 0)
			_exit(4);
		struct rusage usage;
		getrusage(RUSAGE_SELF, &usage);
		f.peakKiB = usage.ru_maxrss;
		if (write(fds[1], &f, sizeof(f)) != (ssize_t) sizeof(f))
			_exit(5);
		_exit(0);
	}
	close(fds[1]);
	Figures f;
	ssize_t got = read(fds[0], &f, sizeof(f));
	close(fds[0]);
	int status = 0;
	waitpid(child, &status, 0);
	if (got != (ssize_t) sizeof(f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		fprintf(stderr, "replay of %s failed (status %d)\n", root.c_str(), status);
		abort();
	}
	return f;
}

// Reads every stream file once, from the page cache as the replay does.
double readSeconds(const std::string &root)
{
	std::vector<char> buffer(1 << 20);
	auto start = std::chrono::steady_clock::now();
	for (const auto &entry : fs::recursive_directory_iterator(root)) {
		if (entry.path().filename() != "stream.obs")
			continue;
		int fd = open(entry.path().c_str(), O_RDONLY);
		if (fd < 0)
			abort();
		while (read(fd, buffer.data(), buffer.size()) > 0) {
		}
		close(fd);
	}
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Babeltrace 2 decoding a CTF trace of the same events, streams, clock and
// payload per event (babeltrace-decode.py), once per run; 0 when Babeltrace
// 2's Python bindings (python3-bt2) are missing.
double babeltraceRate(int64_t events, int streams)
{
	static double rate = -1;
	if (rate >= 0)
		return rate;
	rate = 0;
	const char *tmp = getenv("TMPDIR");
	std::string scratch = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumoemu-bt2-bench-XXXXXX";
	if (mkdtemp(scratch.data()) == nullptr)
		abort();
	std::string command = "/usr/bin/python3 " BABELTRACE_DECODE_SCRIPT " " + std::to_string(events) + " " +
		std::to_string(streams) + " " + scratch + " 2>/dev/null";
	FILE *out = popen(command.c_str(), "r");
	if (out != nullptr) {
		char line[256];
		while (fgets(line, sizeof(line), out) != nullptr) {
			const char *at = strstr(line, "bt2_ev_per_s=");
			if (at != nullptr)
				rate = atof(at + strlen("bt2_ev_per_s="));
		}
		pclose(out);
	}
	std::error_code ignored;
	fs::remove_all(scratch, ignored);
	if (rate == 0)
		fprintf(stderr, "Babeltrace 2 figures missing: install babeltrace2 and python3-bt2\n");
	return rate;
}

void BM_KordoReplay(benchmark::State &state)
{
	int nthreads = (int) state.range(0);
	int ncpus = (int) state.range(1);
	bool breakdown = state.range(2) != 0;
	bool allModels = state.range(3) != 0;
	setenv("LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR, 1);
	RuntimeTrace trace(nthreads, ncpus, allModels);
	Figures f;
	for (auto _ : state) {
		f = replayInChild(trace.root(), breakdown);
		state.SetIterationTime(f.replay);
	}
	double read = readSeconds(trace.root());
	state.counters["threads"] = nthreads;
	state.counters["cpus"] = ncpus;
	state.counters["breakdown"] = breakdown;
	state.counters["models"] = allModels ? 9 : 2;
	state.counters["events"] = (double) f.events;
	state.counters["setup_s"] = f.setup;
	state.counters["emu_ev_per_s"] = (double) f.events / f.replay;
	state.counters["peak_rss_MB"] = (double) f.peakKiB / 1024.0;
	state.counters["read_ev_per_s"] = (double) trace.events() / read;
	state.counters["read_MB_per_s"] = (double) trace.bytes() / read / 1e6;
	if (nthreads == 16 && !allModels) {
		double bt2 = babeltraceRate(trace.events(), nthreads);
		state.counters["bt2_ev_per_s"] = bt2;
		state.counters["emu_over_bt2"] = bt2 > 0 ? (double) f.events / f.replay / bt2 : 0;
	}
}

BENCHMARK(BM_KordoReplay)
	->Args({16, 16, 0, 0})
	->Args({16, 16, 1, 0})
	->Args({16, 16, 0, 1})
	->Args({16, 16, 1, 1})
	->Args({2000, 64, 0, 0})
	->Args({2000, 64, 1, 0})
	->ArgNames({"threads", "cpus", "b", "all"})
	->UseManualTime()
	->Iterations(1)
	->Unit(benchmark::kMillisecond);

} // namespace
