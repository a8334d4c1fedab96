// The device directory's costs.
//
// BM_Registration: registering one task of 1, 4 or 16 symbols (each one
// existing entry, distinct within the task) with a directory of 10^3 or
// 10^5 entries, on the host or on a mock device that already holds the
// data, in nanoseconds per task ("copies" counts those made while measured:
// none is expected).
//
// BM_HostTasksWithSymbols and BM_HostTaskwaits: what devices.directory
// (the default) adds to a host-only program, against the same run with it
// off: independent tasks with one symbol each from one creator, and a
// parent with one child followed by a taskwait, repeated.  Both print the
// medians in nanoseconds per task or per taskwait, with the directory on
// and off, and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>

#include "executors/threads/RuntimeTestSupport.hpp"
#include "hardware/device/HostAccelerator.hpp"
#include "hardware/device/MockDevices.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "kordo.h"
#include "tasks/SymbolRepresentation.hpp"

namespace {
	void BM_Registration(benchmark::State &state)
	{
		const size_t symbolsPerTask = (size_t) state.range(0);
		const size_t entries = (size_t) state.range(1);
		const bool onDevice = state.range(2) != 0;

		DeviceTest::MockConfig config;
		config.heapBytes = 64 << 20;
		HostAccelerator host;
		DeviceTest::MockAccelerator device(0, config);
		DeviceDirectory directory({&host, &device});
		Accelerator *accelerator = onDevice ? (Accelerator *) &device : (Accelerator *) &host;

		// Adjacent entries of 64 bytes; each symbol is one of them, so the
		// measured tasks split none and add none.
		const size_t stride = 64;
		std::vector<char> memory(entries * stride);
		for (size_t i = 0; i < entries; i++)
			directory.getIntervalMap().addRange(DataAccessRegion(&memory[i * stride], stride));

		// A task's symbols are distinct entries (a task never declares two
		// overlapping symbols); every other one is read, the rest read and
		// written.
		std::mt19937 random(1);
		const size_t batch = 1000;
		std::vector<std::vector<SymbolRepresentation>> tasks(batch);
		for (std::vector<SymbolRepresentation> &symbols : tasks) {
			std::vector<size_t> chosen;
			while (chosen.size() < symbolsPerTask) {
				const size_t entry = random() % entries;
				if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end())
					chosen.push_back(entry);
			}
			symbols = std::vector<SymbolRepresentation>(symbolsPerTask);
			for (size_t s = 0; s < symbolsPerTask; s++) {
				symbols[s].addDataAccess(DataAccessRegion(&memory[chosen[s] * stride], stride),
					(s % 2 == 0) ? READ_ACCESS_TYPE : READWRITE_ACCESS_TYPE);
			}
		}
		size_t copiesInMeasure = 0;
		auto registerBatch = [&]() {
			for (std::vector<SymbolRepresentation> &symbols : tasks) {
				AcceleratorStream stream;
				directory.register_regions(DeviceTest::viewOf(symbols), accelerator, &stream, nullptr);
				while (stream.streamPendingExecutors())
					stream.streamServiceLoop();
			}
		};

		// The first pass moves the data where the tasks run (copies to the
		// device, its allocations made), so that the measured passes find it
		// there and copy nothing.
		registerBatch();
		const size_t copiesBefore = device.copies();
		for (auto _ : state)
			registerBatch();
		copiesInMeasure = device.copies() - copiesBefore;

		state.counters["entries"] = (double) directory.getIntervalMap().size();
		state.counters["copies"] = (double) copiesInMeasure;
		state.counters["ns/task"] = benchmark::Counter((double) state.iterations() * (double) batch,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.SetItemsProcessed((int64_t) state.iterations() * (int64_t) batch);
	}

	//! The process's first n CPUs; false when it has fewer.
	bool restrictTo(size_t n, cpu_set_t &saved)
	{
		sched_getaffinity(0, sizeof(saved), &saved);
		if ((size_t) CPU_COUNT(&saved) < n)
			return false;
		cpu_set_t restricted;
		CPU_ZERO(&restricted);
		size_t taken = 0;
		for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; cpu++) {
			if (CPU_ISSET(cpu, &saved)) {
				CPU_SET(cpu, &restricted);
				taken++;
			}
		}
		return sched_setaffinity(0, sizeof(restricted), &restricted) == 0;
	}

	struct ChildArgs {
		long *slot;
	};

	void childRegister(void *argsBlock, void *, void *handler)
	{
		kordo_register_readwrite_depinfo(handler, ((ChildArgs *) argsBlock)->slot, sizeof(long), 0);
	}

	void childBody(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		(*((ChildArgs *) argsBlock)->slot)++;
	}

	struct ChildType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		ChildType()
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = childBody;
			implementation.task_type_label = "symbol-child";
			implementation.declaration_source = "DeviceDirectoryBenchmark.cpp";
			info = kordo_task_info_t();
			info.num_symbols = 1;
			info.register_depinfo = childRegister;
			info.implementation_count = 1;
			info.implementations = &implementation;
			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "benchmark";
			kordo_register_task_info(&info);
		}
	};

	ChildType &childType()
	{
		static ChildType type;
		return type;
	}

	void createChild(long *slot)
	{
		void *argsBlock = nullptr;
		void *task = nullptr;
		kordo_create_task(&childType().info, &childType().invocation, nullptr, sizeof(ChildArgs), &argsBlock, &task, 0, 0);
		((ChildArgs *) argsBlock)->slot = slot;
		kordo_submit_task(task);
	}

	//! Seconds that body, run as one task, takes.
	double timeAsTask(std::function<void()> body)
	{
		std::atomic<bool> done(false);
		const auto begin = std::chrono::steady_clock::now();
		static RuntimeTest::TaskType rootType(0);
		RuntimeTest::spawn(rootType, [&]() { body(); }, [&done]() { done = true; });
		while (!done.load())
			std::this_thread::yield();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	}

	//! Times the same work with the directory off and on, alternately;
	//! reports both medians per unit and their ratio.
	void compareDirectory(benchmark::State &state, long units, std::function<void()> work)
	{
		const bool saved = DeviceDirectoryInstance::useDirectory;
		std::vector<double> off, on;
		// Untimed: the first run pays for the workers' start and the memory
		// the tasks take.
		DeviceDirectoryInstance::useDirectory = false;
		timeAsTask(work);
		DeviceDirectoryInstance::useDirectory = true;
		timeAsTask(work);
		for (auto _ : state) {
			DeviceDirectoryInstance::useDirectory = false;
			off.push_back(timeAsTask(work) / (double) units);
			DeviceDirectoryInstance::useDirectory = true;
			on.push_back(timeAsTask(work) / (double) units);
		}
		DeviceDirectoryInstance::useDirectory = saved;
		std::sort(off.begin(), off.end());
		std::sort(on.begin(), on.end());
		const double offNs = off[off.size() / 2] * 1e9, onNs = on[on.size() / 2] * 1e9;
		state.counters["ns off"] = offNs;
		state.counters["ns on"] = onNs;
		state.counters["on/off"] = onNs / offNs;
	}

	void BM_HostTasksWithSymbols(benchmark::State &state)
	{
		cpu_set_t saved;
		if (!restrictTo((size_t) state.range(0), saved)) {
			state.SkipWithError("not enough CPUs");
			return;
		}
		RuntimeTest::start();
		const long tasks = 20000;
		std::vector<long> slots(tasks, 0);
		// One taskwait at the end (a spin would hold the only worker with one
		// CPU); its cost is one in 20,000 tasks.
		compareDirectory(state, tasks, [&]() {
			for (long i = 0; i < tasks; i++)
				createChild(&slots[i]);
			kordo_taskwait("benchmark");
		});
		RuntimeTest::stop();
		sched_setaffinity(0, sizeof(saved), &saved);
	}

	void BM_HostTaskwaits(benchmark::State &state)
	{
		cpu_set_t saved;
		if (!restrictTo((size_t) state.range(0), saved)) {
			state.SkipWithError("not enough CPUs");
			return;
		}
		RuntimeTest::start();
		const long rounds = 5000;
		long slot = 0;
		compareDirectory(state, rounds, [&]() {
			for (long i = 0; i < rounds; i++) {
				createChild(&slot);
				kordo_taskwait("benchmark");
			}
		});
		RuntimeTest::stop();
		sched_setaffinity(0, sizeof(saved), &saved);
	}
}

// Arguments: symbols per task, entries in the directory, on a device (1) or
// the host (0).
BENCHMARK(BM_Registration)
	->ArgsProduct({{1, 4, 16}, {1000, 100000}, {0, 1}})
	->Unit(benchmark::kMicrosecond);
// Arguments: CPUs.
BENCHMARK(BM_HostTasksWithSymbols)->Arg(1)->Arg(4)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostTaskwaits)->Arg(1)->Arg(4)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
