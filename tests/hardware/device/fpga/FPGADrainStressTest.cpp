// TaskFinishedFlagRace: the drain of finished tasks marks, in its own
// environment, every task it collects, whichever predicate runs it.  Two
// threads each poll the predicate of their own task on one device: thread
// A's drain collects B's task and writes B's taskFinished while thread B
// reads the same flag in its predicate.  With a plain char the write and
// the read race (and B could miss the mark or see it before the task's
// results); the flag is now stored with release and loaded with acquire.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FPGABoard.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace FPGABoardTest;

namespace {
	int sizes[3] = {4, 4, 4};
	int offsets[3] = {0, 4, 8};
	int indices[3] = {0, 1, 2};
} // namespace

class FPGADrainStress : public BoardFixture {
};

TEST_F(FPGADrainStress, TaskFinishedFlagRace)
{
	static FPGAType vecdot("vecdotExample");
	kordo_task_info_t info = kordo_task_info_t();
	info.num_args = 3;
	info.sizeof_table = sizes;
	info.offset_table = offsets;
	info.arg_idx_table = indices;

	const int rounds = EmulatedTestBuild ? 30 : 300;
	const int threads = 2;
	std::vector<uint32_t> buffers;
	for (int t = 0; t < threads; t++) {
		for (int k = 0; k < 3; k++) {
			void *address = _accelerator->accel_allocate(128).first;
			memset(dma(address, 128), 0, 128);
			buffers.push_back((uint32_t) (uintptr_t) address);
		}
	}
	// Environments are created on one thread, as the device service does;
	// the polling runs on several.
	std::vector<std::vector<DeviceEnvironment>> environments(threads, std::vector<DeviceEnvironment>(rounds));
	std::atomic<int> started(0);
	std::vector<std::thread> pollers;
	std::atomic<long> marked(0);
	for (int t = 0; t < threads; t++) {
		pollers.emplace_back([&, t]() {
			for (int round = 0; round < rounds; round++) {
				DeviceEnvironment &environment = environments[t][round];
				// Wait for the environment of this round.
				while (started.load(std::memory_order_acquire) <= round)
					std::this_thread::yield();
				AcceleratorStream::predicate_t finished = _accelerator->getDeviceSubmissionFinished(environment);
				while (!finished())
					std::this_thread::yield();
				marked.fetch_add(1, std::memory_order_relaxed);
			}
		});
	}
	for (int round = 0; round < rounds; round++) {
		for (int t = 0; t < threads; t++) {
			_accelerator->generateDeviceEvironment(environments[t][round], &vecdot.implementation);
			const uint32_t args[3] = {buffers[3 * t], buffers[3 * t + 1], buffers[3 * t + 2]};
			_accelerator->submitDevice(environments[t][round], args, &info, nullptr);
		}
		started.store(round + 1, std::memory_order_release);
		// Both of this round finish before the next is created, so that no
		// more tasks are in flight than the command queues hold.
		while (marked.load(std::memory_order_relaxed) < (long) threads * (round + 1))
			std::this_thread::yield();
	}
	for (std::thread &poller : pollers)
		poller.join();
	EXPECT_EQ(marked.load(), (long) threads * rounds);
}
