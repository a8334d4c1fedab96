// lumoemu's replay of a generated lumo-only trace: 10^7 events on 16
// threads, each on its own CPU, that start, enter and leave unordered
// regions (the dispatch alone) and flush their buffer every 50 events (the
// flush channel changes, which the thread and CPU traces record), and end.
// It reports the events per second of the emulator's final report (events
// over the seconds since the end of initialisation: dispatch, the model's
// callbacks, propagation and trace writing) beside the player's own rate
// over the same streams in the same run.  The trace goes to $TMPDIR
// (default /tmp) and is removed at the end; it takes about 130 MB and the
// traces written about 20 MB.  LUMOEMU_BENCH_EVENTS sets another total.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emu/Emu.hpp"
#include "emu/Messages.hpp"
#include "lumo/support/TraceWriter.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int threads = 16;
int64_t totalEvents()
{
	const char *text = getenv("LUMOEMU_BENCH_EVENTS");
	return text != nullptr ? atoll(text) : 10000000;
}

void quiet(const char *, size_t, void *)
{
}

std::vector<uint8_t> i32(int32_t v)
{
	return testtrace::le<int32_t>(v);
}

class GeneratedTrace {
	std::string _root;

public:
	GeneratedTrace()
	{
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumoemu-bench-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			abort();
		_root = pattern;
		int64_t perThread = totalEvents() / threads;
		for (int i = 0; i < threads; i++) {
			testtrace::Thread thread;
			thread.tid = i + 1;
			for (int c = 0; c < threads; c++)
				thread.cpus.push_back({c, c});
			std::string folder = _root + "/" + testtrace::threadFolder(thread);
			fs::create_directories(folder);
			testtrace::writeFile(folder + "/stream.json", testtrace::metadataTextOf(thread));
			testtrace::StreamFileWriter writer(folder + "/stream.obs");
			uint64_t clock = (uint64_t) i;
			writer.add(testtrace::event("OHx", clock, testtrace::fields({i32(i), i32(i + 1), testtrace::le<uint64_t>(0)})));
			for (int64_t k = 0; k < perThread - 2; k++) {
				clock += threads;
				static const char *const cycle[50] = {"OF[", "OF]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]",
					"OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]",
					"OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]",
					"OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]", "OU[", "OU]"};
				writer.add(testtrace::event(cycle[k % 50], clock));
			}
			clock += threads;
			writer.add(testtrace::event("OHe", clock));
			writer.close();
		}
	}

	~GeneratedTrace()
	{
		std::error_code ignored;
		fs::remove_all(_root, ignored);
	}

	const std::string &root() const
	{
		return _root;
	}
};

GeneratedTrace &generated()
{
	static GeneratedTrace trace;
	return trace;
}

double playerRate(const std::string &root)
{
	lumoemu::trace t;
	if (lumoemu::trace_load(t, root.c_str()) != 0)
		abort();
	lumoemu::player p;
	auto start = std::chrono::steady_clock::now();
	if (lumoemu::player_init(p, t, 0) != 0)
		abort();
	int64_t n = 0;
	while (lumoemu::player_step(p) == 0)
		n++;
	double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return (double) n / elapsed;
}

void BM_LumoemuReplay(benchmark::State &state)
{
	lumoemu::set_message_sink(quiet, nullptr);
	setenv("LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR, 1);
	std::string root = generated().root();
	char name[] = "lumoemu";
	int64_t events = 0;
	double seconds = 0;
	for (auto _ : state) {
		auto e = std::make_unique<lumoemu::emu>();
		char *argv[] = {name, root.data(), nullptr};
		if (lumoemu::emu_init(e.get(), 2, argv) != 0 || lumoemu::emu_connect(e.get()) != 0)
			abort();
		int r;
		while ((r = lumoemu::emu_step(e.get())) == 0) {
		}
		if (r < 0)
			abort();
		// As the final report computes it.
		double elapsed = lumoemu::get_time() - e->stat.start;
		state.SetIterationTime(elapsed);
		events += e->pl.nprocessed;
		seconds += elapsed;
		if (lumoemu::emu_finish(e.get()) != 0)
			abort();
	}
	state.counters["threads"] = threads;
	state.counters["emu_ev_per_s"] = (double) events / seconds;
	state.counters["player_ev_per_s"] = playerRate(root);
	lumoemu::set_message_sink(nullptr, nullptr);
}

BENCHMARK(BM_LumoemuReplay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
