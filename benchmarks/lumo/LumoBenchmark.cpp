// Cost of recording: one process-clock read, one event (clock read, encoding
// and emission, with its share of buffer writes) for 0-, 8- and 16-byte
// payloads, emission alone, on one thread and on every CPU at once, and the
// bandwidth of a buffer write.
//
// Every figure is per thread: each thread times its own loop, and the
// counters average over threads.  "x_clock" is an event's cost over the cost
// of one clock read measured the same way, in the same run; the target is
// at most 1.3.

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include <lumo.h>

namespace {

std::once_flag processOnce;
std::string traceRoot;
std::atomic<int> nextTid{1000};
std::thread::id mainThread;
// Cost of one clock read on one thread, measured when the process starts.
double clockNs = 0;
// Cost of writing one byte of buffer to the stream, measured likewise.
double writeNsPerByte = 0;

double measureClock()
{
	constexpr int reads = 2000000;
	uint64_t start = lumo_clock_now();
	for (int i = 0; i < reads; i++)
		benchmark::DoNotOptimize(lumo_clock_now());
	return (double) (lumo_clock_now() - start) / reads;
}

lumo_ev fullEvent()
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, "Bz.");
	uint64_t value = 0x1234;
	lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&value), 8);
	lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&value), 8);
	return ev;
}

// Events that leave the fill just below 2 MiB after the pair of a write.
const size_t eventsPerBuffer = (LUMO_MAX_EV_BUF - 64) / sizeof(lumo_ev);

double measureWrite()
{
	lumo_ev ev = fullEvent();
	uint64_t spent = 0;
	constexpr int writes = 16;
	for (int i = 0; i < writes; i++) {
		for (size_t e = 0; e < eventsPerBuffer; e++)
			lumo_ev_emit(&ev);
		uint64_t start = lumo_clock_now();
		lumo_flush();
		spent += lumo_clock_now() - start;
	}
	return (double) spent / (double) (writes * eventsPerBuffer * sizeof(lumo_ev));
}

void setUpProcess()
{
	std::call_once(processOnce, [] {
		// Memory-backed by default, so that the figures are the library's and
		// not the disk's; LUMO_BENCH_DIR chooses another place.
		const char *base = getenv("LUMO_BENCH_DIR");
		if (base == nullptr)
			base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
		std::string pattern = std::string(base) + "/lumo-bench-XXXXXX";
		traceRoot = mkdtemp(pattern.data());
		setenv("LUMO_TRACEDIR", traceRoot.c_str(), 1);
		lumo_proc_init(1, "bench", (int) getpid());
		mainThread = std::this_thread::get_id();
		clockNs = measureClock();
		lumo_thread_init(nextTid.fetch_add(1, std::memory_order_relaxed));
		writeNsPerByte = measureWrite();
		atexit([] {
			std::error_code ignored;
			std::filesystem::remove_all(traceRoot, ignored);
		});
	});
}

// Benchmark threads other than the main one live for one run only: they
// start and end their stream around it.
class ThreadStream {
	bool _ends;

public:
	ThreadStream()
	{
		setUpProcess();
		if (!lumo_thread_isready())
			lumo_thread_init(nextTid.fetch_add(1, std::memory_order_relaxed));
		_ends = std::this_thread::get_id() != mainThread;
	}

	~ThreadStream()
	{
		if (_ends) {
			lumo_flush();
			lumo_thread_free();
		}
	}
};

// bytes: record size of the event, whose share of buffer writes (at the
// single-thread write cost) is also shown and taken out in "x_clock_nowrite".
void report(benchmark::State &state, uint64_t start, bool relative, size_t bytes = 0)
{
	double ns = (double) (lumo_clock_now() - start) / (double) state.iterations();
	state.counters["ns_per_op"] = benchmark::Counter(ns, benchmark::Counter::kAvgThreads);
	if (relative)
		state.counters["x_clock"] = benchmark::Counter(ns / clockNs, benchmark::Counter::kAvgThreads);
	if (bytes > 0) {
		double share = (double) bytes * writeNsPerByte;
		state.counters["write_ns"] = benchmark::Counter(share, benchmark::Counter::kAvgThreads);
		if (relative)
			state.counters["x_clock_nowrite"] = benchmark::Counter((ns - share) / clockNs,
				benchmark::Counter::kAvgThreads);
	}
}

void ClockRead(benchmark::State &state)
{
	ThreadStream stream;
	uint64_t start = lumo_clock_now();
	for (auto _ : state)
		benchmark::DoNotOptimize(lumo_clock_now());
	report(state, start, true);
}

// What a caller does for each event.
template <int PayloadBytes>
void Event(benchmark::State &state)
{
	ThreadStream stream;
	uint64_t value = 0x1234;
	uint64_t start = lumo_clock_now();
	for (auto _ : state) {
		lumo_ev ev;
		memset(&ev, 0, sizeof(ev));
		lumo_ev_set_mcv(&ev, "Bx.");
		lumo_ev_set_clock(&ev, lumo_clock_now());
		for (int added = 0; added < PayloadBytes; added += 8)
			lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&value), 8);
		lumo_ev_emit(&ev);
	}
	report(state, start, true, 12 + PayloadBytes);
}

// Emission of a ready event alone: the bounds check and the copy.
template <int PayloadBytes>
void EmitOnly(benchmark::State &state)
{
	ThreadStream stream;
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, "By.");
	uint64_t value = 0x1234;
	for (int added = 0; added < PayloadBytes; added += 8)
		lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&value), 8);
	uint64_t start = lumo_clock_now();
	for (auto _ : state)
		lumo_ev_emit(&ev);
	report(state, start, false, 12 + PayloadBytes);
}

// One write of a full buffer.
void FlushBandwidth(benchmark::State &state)
{
	ThreadStream stream;
	lumo_ev ev = fullEvent();
	const size_t events = eventsPerBuffer;
	for (auto _ : state) {
		state.PauseTiming();
		for (size_t i = 0; i < events; i++)
			lumo_ev_emit(&ev);
		state.ResumeTiming();
		lumo_flush();
	}
	state.SetBytesProcessed((int64_t) (state.iterations() * events * sizeof(lumo_ev)));
	state.SetLabel(traceRoot);
}

const int allCpus = (int) std::max(1u, std::thread::hardware_concurrency());

BENCHMARK(ClockRead)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(Event<0>)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(Event<8>)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(Event<16>)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(EmitOnly<0>)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(EmitOnly<16>)->Threads(1)->Threads(allCpus)->UseRealTime();
BENCHMARK(FlushBandwidth)->Threads(1)->UseRealTime();

} // namespace
