// The clock-ordered player over a generated trace of 10^7 events in 1, 16
// and 256 streams, beside the raw read bandwidth of the same stream files
// read sequentially from the page cache.  No replay can beat that bandwidth:
// "ratio" (player events per second over raw events per second) says how
// close the player comes.
//
// BM_Player maps the streams afresh for every run, as the emulator does, so
// it pays the first touch of every mapped page; BM_PlayerTouched touches
// every page of the mappings before the clock starts, which leaves the
// player alone.
//
// Stream i of n holds the events with clocks i, i + n, i + 2n, ..., so the
// streams interleave evenly and every step moves the heap.  Every event is
// 20 bytes (an 8-byte payload).  The trace goes to $TMPDIR (default /tmp)
// and is removed at the end; it takes 200 MB.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "emu/Messages.hpp"
#include "emu/Player.hpp"
#include "emu/Trace.hpp"
#include "lumo/support/TraceWriter.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int64_t totalEvents = 10000000;
constexpr size_t eventBytes = 20;

void quiet(const char *, size_t, void *)
{
}

// The trace of the current stream count; the previous one is removed.
class GeneratedTrace {
	std::string _root;
	int _streams = 0;
	std::vector<std::string> _files;

public:
	~GeneratedTrace()
	{
		remove();
	}

	void remove()
	{
		if (!_root.empty()) {
			std::error_code ignored;
			fs::remove_all(_root, ignored);
		}
		_root.clear();
		_files.clear();
		_streams = 0;
	}

	const std::string &root(int streams)
	{
		if (streams == _streams)
			return _root;
		remove();
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumo-emu-bench-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			abort();
		_root = pattern;
		_streams = streams;
		int64_t perStream = totalEvents / streams;
		for (int i = 0; i < streams; i++) {
			testtrace::Thread thread;
			thread.tid = i + 1;
			thread.cpus = {{0, 0}};
			std::string folder = _root + "/" + testtrace::threadFolder(thread);
			fs::create_directories(folder);
			testtrace::writeFile(folder + "/stream.json", testtrace::metadataTextOf(thread));
			testtrace::StreamFileWriter writer(folder + "/stream.obs");
			for (int64_t k = 0; k < perStream; k++) {
				uint64_t clock = (uint64_t) (i + k * streams);
				writer.add(testtrace::event("Bz.", clock, testtrace::le<uint64_t>(clock)));
			}
			writer.close();
			_files.push_back(folder + "/stream.obs");
		}
		return _root;
	}

	const std::vector<std::string> &files() const
	{
		return _files;
	}
};

GeneratedTrace generated;

// Seconds to read every stream file once, sequentially, from the page cache.
double rawReadSeconds(const std::vector<std::string> &files)
{
	static std::vector<char> buffer(1 << 20);
	auto start = std::chrono::steady_clock::now();
	size_t total = 0;
	for (const std::string &file : files) {
		int fd = open(file.c_str(), O_RDONLY);
		if (fd < 0)
			abort();
		ssize_t n;
		while ((n = read(fd, buffer.data(), buffer.size())) > 0)
			total += (size_t) n;
		close(fd);
	}
	benchmark::DoNotOptimize(total);
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void replay(benchmark::State &state, bool touched)
{
	lumoemu::set_message_sink(quiet, nullptr);
	int streams = (int) state.range(0);
	const std::string &root = generated.root(streams);
	// Into the page cache, as for the raw reads.
	rawReadSeconds(generated.files());

	int64_t events = 0;
	double seconds = 0;
	for (auto _ : state) {
		lumoemu::trace t;
		if (lumoemu::trace_load(t, root.c_str()) != 0)
			abort();
		if (touched) {
			unsigned touch = 0;
			for (const auto &s : t.streams)
				for (int64_t at = 0; at < s->fileSize; at += 4096)
					touch += s->data[at];
			benchmark::DoNotOptimize(touch);
		}
		lumoemu::player p;
		auto start = std::chrono::steady_clock::now();
		if (lumoemu::player_init(p, t, 0) != 0)
			abort();
		unsigned sum = 0;
		int64_t n = 0;
		while (lumoemu::player_step(p) == 0) {
			sum += (unsigned char) p.ev.mcv[2] + p.ev.payload[0];
			n++;
		}
		double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(elapsed);
		benchmark::DoNotOptimize(sum);
		events += n;
		seconds += elapsed;
	}

	double best = rawReadSeconds(generated.files());
	for (int i = 0; i < 4; i++)
		best = std::min(best, rawReadSeconds(generated.files()));

	double playerRate = (double) events / seconds;
	double rawRate = (double) (totalEvents / streams * streams) / best;
	state.counters["streams"] = streams;
	state.counters["player_ev_per_s"] = playerRate;
	state.counters["raw_ev_per_s"] = rawRate;
	state.counters["raw_MB_per_s"] = rawRate * eventBytes / 1e6;
	state.counters["ratio"] = playerRate / rawRate;
	lumoemu::set_message_sink(nullptr, nullptr);
}

void BM_Player(benchmark::State &state)
{
	replay(state, false);
}

void BM_PlayerTouched(benchmark::State &state)
{
	replay(state, true);
}

// Each stream count once for both, so each trace is generated once.
BENCHMARK(BM_Player)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerTouched)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Player)->Arg(16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerTouched)->Arg(16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Player)->Arg(256)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerTouched)->Arg(256)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
