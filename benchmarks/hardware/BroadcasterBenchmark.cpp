// The broadcaster's collectives on a cluster of three mock devices (the
// tests' mock accelerators, whose copies are memmove into their heaps).
//
// BM_Collective/<collective>/<bytes>: memcpyToAll (0), scatter (1) or
// gather (2) of <bytes> per member, 4 KiB to 16 MiB.  Each iteration also
// makes the same copies with plain memcpy between the same buffers, timed
// apart; the measured time is the collective's.  Counters: bytes per second
// of the collective and of memcpy, and "ratio", the collective's time over
// memcpy's.  Each member's copies go through a stream of their own that the
// calling thread services, so the ratio is what the streams, their service
// and the mocks' bookkeeping cost over the copies themselves.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/device/MockDevices.hpp"
#include "hardware/device/broadcaster/BroadcasterAccelerator.hpp"

namespace {
	const size_t Members = 3;

	enum CollectiveKind { ToAll = 0, Scatter = 1, Gather = 2 };

	void BM_Collective(benchmark::State &state)
	{
		const CollectiveKind kind = (CollectiveKind) state.range(0);
		const size_t bytes = (size_t) state.range(1);

		DeviceTest::MockConfig config;
		config.heapBytes = bytes + 4096;
		std::vector<std::unique_ptr<DeviceTest::MockAccelerator>> members;
		std::vector<Accelerator *> cluster;
		for (size_t i = 0; i < Members; i++) {
			members.emplace_back(new DeviceTest::MockAccelerator((int) i, config));
			cluster.push_back(members.back().get());
		}
		BroadcasterAccelerator broadcaster(cluster, 0, false);

		std::vector<char> host(Members * bytes, 1);
		broadcaster.mapSymbol(host.data(), bytes);
		const BroadcasterAccelerator::Mapping mapping = broadcaster.getMapping(host.data());

		// Plain memcpy of the same bytes between the same buffers.
		auto plain = [&]() {
			for (size_t i = 0; i < Members; i++) {
				char *copy = (char *) mapping.copies[i];
				switch (kind) {
					case ToAll:
						memcpy(copy, host.data(), bytes);
						break;
					case Scatter:
						memcpy(copy, host.data() + i * bytes, bytes);
						break;
					case Gather:
						memcpy(host.data() + i * bytes, copy, bytes);
						break;
				}
			}
			benchmark::ClobberMemory();
		};
		auto collective = [&]() {
			switch (kind) {
				case ToAll:
					broadcaster.memcpyToAll(host.data(), bytes, 0, 0);
					break;
				case Scatter:
					broadcaster.scatter(host.data(), bytes, 0, 0);
					break;
				case Gather:
					broadcaster.gather(host.data(), bytes, 0, 0);
					break;
			}
			benchmark::ClobberMemory();
		};

		typedef std::chrono::steady_clock clock;
		double collectiveSeconds = 0;
		double plainSeconds = 0;
		for (auto _ : state) {
			const clock::time_point start = clock::now();
			collective();
			const clock::time_point middle = clock::now();
			plain();
			const clock::time_point end = clock::now();
			const double seconds = std::chrono::duration<double>(middle - start).count();
			collectiveSeconds += seconds;
			plainSeconds += std::chrono::duration<double>(end - middle).count();
			state.SetIterationTime(seconds);
		}

		const double moved = (double) state.iterations() * (double) (Members * bytes);
		state.SetBytesProcessed((int64_t) moved);
		state.counters["collective_Bps"] = benchmark::Counter(moved / collectiveSeconds);
		state.counters["memcpy_Bps"] = benchmark::Counter(moved / plainSeconds);
		state.counters["ratio"] = benchmark::Counter(collectiveSeconds / plainSeconds);
		broadcaster.unmapSymbol(host.data());
	}

	void sizes(benchmark::internal::Benchmark *benchmark)
	{
		for (int kind : {ToAll, Scatter, Gather}) {
			for (int64_t bytes = 4 << 10; bytes <= (16 << 20); bytes *= 4)
				benchmark->Args({kind, bytes});
		}
	}
}

BENCHMARK(BM_Collective)->Apply(sizes)->UseManualTime()->ArgNames({"collective", "bytes"});
