// The verbose log's two halves apart, on one thread: what a hook pays for a
// line (taking an entry, its prefix and text, queueing it), and what the
// collector pays to sort, write and recycle a line.  The log goes to a file
// (unlinked, in /dev/shm where it exists).
// Counts, per line, the global allocations of the timed part.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <unistd.h>

#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentVerbose.hpp>

#include "lowlevel/threads/ExternalThreadGroup.hpp"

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

using namespace Instrument;

namespace {
	InstrumentationContext const &context()
	{
		static bool initialized = false;
		if (!initialized) {
			initialized = true;
			ExternalThreadGroup::initialize();
			Instrument::initialize();
			// In memory where /dev/shm exists, and unlinked at once: the
			// figures are the log's, not the disk's, and the run's hundreds
			// of megabytes go when the process ends.
			char const *folder = (access("/dev/shm", W_OK) == 0) ? "/dev/shm" : std::getenv("TMPDIR");
			std::string const path = std::string((folder != nullptr) ? folder : "/tmp") + "/verbose-log-benchmark."
				+ std::to_string(getpid()) + ".log";
			Verbose::_output = Verbose::openOutput(path);
			std::remove(path.c_str());
		}
		static InstrumentationContext const instance(
			task_id_t(), compute_place_id_t(3, Verbose::_concurrentUnorderedListSlotManager.getSlot()), thread_id_t(3));
		return instance;
	}

	// Batches as large as the leader thread's at a million lines a second.
	constexpr long Batch = 1000;

	void BM_LogLine(benchmark::State &state)
	{
		InstrumentationContext const &where = context();
		Verbose::_verboseTaskExecution = true;
		long task = 0;
		// Warm-up: the slot's pool and queues fill.
		for (long i = 0; i < 4 * Batch; i++)
			startTask(task_id_t(task++), where);
		Verbose::collect(true);
		allocations = 0;
		for (auto _ : state) {
			countAllocations = true;
			for (long i = 0; i < Batch; i++)
				startTask(task_id_t(task++), where);
			countAllocations = false;
			state.PauseTiming();
			Verbose::collect(true);
			state.ResumeTiming();
		}
		double const lines = (double) state.iterations() * Batch;
		state.counters["ns/line"] = benchmark::Counter(lines * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.counters["allocs/line"] = (double) allocations.load() / lines;
	}

	void BM_CollectLine(benchmark::State &state)
	{
		InstrumentationContext const &where = context();
		Verbose::_verboseTaskExecution = true;
		long task = 0;
		for (long i = 0; i < 4 * Batch; i++)
			startTask(task_id_t(task++), where);
		Verbose::collect(true);
		allocations = 0;
		for (auto _ : state) {
			state.PauseTiming();
			for (long i = 0; i < Batch; i++)
				startTask(task_id_t(task++), where);
			state.ResumeTiming();
			countAllocations = true;
			Verbose::collect(true);
			countAllocations = false;
		}
		double const lines = (double) state.iterations() * Batch;
		state.counters["ns/line"] = benchmark::Counter(lines * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.counters["allocs/line"] = (double) allocations.load() / lines;
	}
}

// A fixed number of batches: the paused parts make the library's own choice
// run for long, and every line stays in the log's file until the end.
BENCHMARK(BM_LogLine)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CollectLine)->Unit(benchmark::kMicrosecond)->Iterations(2000);
