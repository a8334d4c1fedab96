// The structures that device services, workers and the directory share,
// under contention: the thread-safe stream with producers on other threads
// than its servicer, and the directory with concurrent registrations,
// readers of one region on one device, taskwaits, affinity queries and
// printing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "hardware/device/AcceleratorStreamThreadSafe.hpp"
#include "hardware/device/HostAccelerator.hpp"
#include "hardware/device/MockDevices.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "support/EmulatedTestBuild.hpp"
#include "tasks/SymbolRepresentation.hpp"

using namespace DeviceTest;

namespace {
	typedef AcceleratorStream::predicate_t predicate_t;
	typedef AcceleratorStream::executor_t executor_t;

	// Producers add executors and predicates while one thread services the
	// stream; operations add listeners of their own.  Every operation runs
	// once, each producer's in its order, and every listener runs.
	TEST(ThreadSafeStreamStress, ProducersOnOtherThreadsDuringService)
	{
		const int producers = 4;
		const int perProducer = EmulatedTestBuild ? 2000 : 20000;
		AcceleratorStreamThreadSafe stream;
		// Written by the servicer only (operations run there).
		std::vector<int> lastSeen(producers, -1);
		long outOfOrder = 0, listenersRun = 0, operationsRun = 0;
		std::atomic<int> finishedProducers(0);

		std::vector<std::thread> threads;
		for (int p = 0; p < producers; p++) {
			threads.emplace_back([&, p]() {
				for (int i = 0; i < perProducer; i++) {
					auto record = [&, p, i]() {
						outOfOrder += (lastSeen[p] != i - 1);
						lastSeen[p] = i;
						operationsRun++;
						if (i % 16 == 0) {
							stream.streamAddEventListener(predicate_t([&listenersRun, polls = i % 3]() mutable -> bool {
								if (polls-- > 0)
									return false;
								listenersRun++;
								return true;
							}));
						}
					};
					if (i % 2 == 0) {
						stream.addOperation(executor_t([record]() -> predicate_t {
							record();
							return predicate_t([]() -> bool { return true; });
						}));
					} else {
						stream.addOperation(predicate_t([record, polls = i % 4]() mutable -> bool {
							if (polls-- > 0)
								return false;
							record();
							return true;
						}));
					}
				}
				finishedProducers++;
			});
		}

		while (finishedProducers.load() < producers || stream.streamPendingExecutors())
			stream.streamServiceLoop();
		for (std::thread &thread : threads)
			thread.join();

		EXPECT_EQ(operationsRun, (long) producers * perProducer);
		EXPECT_EQ(outOfOrder, 0);
		EXPECT_EQ(listenersRun, (long) producers * ((perProducer + 15) / 16));
	}

	// The interleaving: the servicer is in processEvents, reading its
	// listener queue, while a producer's add finds the stream idle and starts
	// the executor at once, on the producer's thread; the executor adds a
	// listener, which pushed onto that same queue with no lock in common.
	// Listeners now arrive through a locked list that the servicer takes in.
	TEST(ThreadSafeStreamStress, ListenerFromAnExecutorStartedOnTheProducerRace)
	{
		const int rounds = EmulatedTestBuild ? 2000 : 20000;
		AcceleratorStreamThreadSafe stream;
		std::atomic<int> listenersRun(0);
		std::atomic<bool> producerDone(false);

		std::thread producer([&]() {
			for (int i = 0; i < rounds; i++) {
				stream.addOperation(executor_t([&stream, &listenersRun]() -> predicate_t {
					stream.streamAddEventListener(predicate_t([&listenersRun]() -> bool {
						listenersRun++;
						return true;
					}));
					return predicate_t([]() -> bool { return true; });
				}));
			}
			producerDone = true;
		});
		while (!producerDone.load() || stream.streamPendingExecutors())
			stream.streamServiceLoop();
		producer.join();

		EXPECT_EQ(listenersRun.load(), rounds);
	}

	// Threads register reads of overlapping parts of one region (never
	// written, so every device copy must equal the host's bytes) on two
	// devices, two threads per device, plus writes of private regions that
	// each thread then flushes with a taskwait; another thread asks for
	// affinities and prints meanwhile.
	TEST(DirectoryStress, ConcurrentRegistrationsReadersAndTaskwaits)
	{
		const int threadsPerDevice = 2;
		const int rounds = EmulatedTestBuild ? 200 : 1500;
		MockConfig config;
		config.heapBytes = 4 << 20;
		HostAccelerator host;
		MockAccelerator device0(0, config), device1(1, config);
		MockAccelerator *devices[] = {&device0, &device1};
		DeviceDirectory directory({&host, &device0, &device1});

		// Parts start and end on 16-element boundaries: at most 64 entries.
		std::vector<uint32_t> shared(1024);
		for (size_t i = 0; i < shared.size(); i++)
			shared[i] = (uint32_t) (i * 2654435761u) | 1u;
		const int workers = 2 * threadsPerDevice;
		std::vector<std::vector<uint32_t>> privates(workers, std::vector<uint32_t>(512));

		std::atomic<long> staleReads(0), wrongFlushes(0);
		std::atomic<bool> stop(false);
		std::vector<std::thread> threads;
		for (int t = 0; t < workers; t++) {
			threads.emplace_back([&, t]() {
				std::mt19937 random((unsigned) t + 1);
				MockAccelerator *device = devices[t % 2];
				for (int round = 0; round < rounds; round++) {
					device->copyDelayPolls = random() % 3;
					const size_t first = 16 * (random() % 63);
					const size_t length = 16 * (1 + random() % ((shared.size() - first) / 16));
					std::vector<SymbolRepresentation> symbols(2);
					symbols[0].addDataAccess(DataAccessRegion(&shared[first], length * sizeof(uint32_t)), READ_ACCESS_TYPE);
					symbols[1].addDataAccess(DataAccessRegion(privates[t].data(), privates[t].size() * sizeof(uint32_t)), WRITE_ACCESS_TYPE);
					AcceleratorStream stream;
					directory.register_regions(viewOf(symbols), device, &stream, nullptr);
					while (stream.streamPendingExecutors())
						stream.streamServiceLoop();

					const uint32_t *copy = (const uint32_t *) symbols[0].getSymbolTranslation()->getTranslation((uintptr_t) &shared[first]);
					if (memcmp(copy, &shared[first], length * sizeof(uint32_t)) != 0)
						staleReads++;
					uint32_t *written = (uint32_t *) symbols[1].getSymbolTranslation()->getTranslation((uintptr_t) privates[t].data());
					for (size_t i = 0; i < privates[t].size(); i++)
						written[i] = (uint32_t) (round * 1000 + i);

					if (round % 8 == 7) {
						std::atomic<bool> released(false);
						directory.taskwait(DataAccessRegion(privates[t].data(), privates[t].size() * sizeof(uint32_t)),
							[&released]() { released = true; });
						if (!released || privates[t][5] != (uint32_t) (round * 1000 + 5))
							wrongFlushes++;
					}
				}
			});
		}
		std::thread observer([&]() {
			std::vector<SymbolRepresentation> symbols(1);
			symbols[0].addDataAccess(DataAccessRegion(shared.data(), shared.size() * sizeof(uint32_t)), READ_ACCESS_TYPE);
			while (!stop.load()) {
				const int device = directory.computeAffininty(viewOf(symbols), kordo_fpga_device);
				EXPECT_TRUE(device == 0 || device == 1);
				EXPECT_FALSE(directory.toString().empty());
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		});
		for (std::thread &thread : threads)
			thread.join();
		stop = true;
		observer.join();

		EXPECT_EQ(staleReads.load(), 0);
		EXPECT_EQ(wrongFlushes.load(), 0);
		directory.taskwait(DataAccessRegion(shared.data(), shared.size() * sizeof(uint32_t)), []() {});
	}
}
