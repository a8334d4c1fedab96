// Threads use one simulated board at once, as the task library's threads
// will: each planned fault is met exactly once, and nothing is left open,
// mapped or allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include "SimulatedFpga.hpp"
#include "BlockBuilder.hpp"
#include "SimulatedBoard.hpp"
#include "device-calls.h"
#include "device-files.h"
#include "support/EmulatedTestBuild.hpp"

using namespace simboard;

// Each round makes one read, one mmap and one allocation, whatever fails on the way, so 8 threads
// make 8000 calls of each kind, or 800 in an emulated build.
TEST(SimulatedBoardStressTest, ThreadsShareTheBoard)
{
	BoardGuard guard;
	const std::vector<uint8_t> bytes = fpga_test::fullBoard().bytes();
	attachBitinfo(bytes);

	const unsigned threads = 8;
	const unsigned rounds = EmulatedTestBuild ? 100 : 1000;
	// Faults met somewhere in the middle of the run, whichever thread makes
	// the call.
	const unsigned faults = 16;
	// The faults fall on calls 250, 500 and so on up to 4000 (25 to 400 when emulated). That is
	// within the calls made, so all are met, and the numbers differ, so each one fails a call of
	// its own and the failures can be compared with the number of faults.
	for (unsigned k = 1; k <= faults; ++k) {
		Board::get().plan(Fault{Operation::Read, VARDA_FPGA_BITINFO_FILE, k * rounds / 4, EIO});
		Board::get().plan(Fault{Operation::Mmap, VARDA_FPGA_BITINFO_FILE, k * rounds / 4, ENOMEM});
		Board::get().plan(Fault{Operation::Allocate, "", k * rounds / 4, ENOMEM});
	}

	// Relaxed increments are enough, because the totals are read only after the joins.
	std::atomic<unsigned> failedReads{0}, failedMaps{0}, failedAllocations{0}, wrong{0};
	auto work = [&] {
		std::vector<uint8_t> block(BITINFO_SIZE);
		for (unsigned round = 0; round < rounds; ++round) {
			// A descriptor of its own gives each round a file position of 0, so a successful read
			// must return the whole block.
			const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
			if (fd < 0) {
				wrong.fetch_add(1, std::memory_order_relaxed);
				continue;
			}
			const ssize_t length = fpgaDeviceRead(fd, block.data(), block.size());
			// errno belongs to the thread, so the other workers' failures cannot disturb this
			// check.
			if (length < 0 && errno == EIO)
				failedReads.fetch_add(1, std::memory_order_relaxed);
			else if (length != BITINFO_SIZE || memcmp(block.data(), bytes.data(), BITINFO_SIZE) != 0)
				wrong.fetch_add(1, std::memory_order_relaxed);

			void *mapping = fpgaDeviceMmap(nullptr, BITINFO_SIZE, PROT_READ, MAP_SHARED, fd, 0);
			// Half the mappings outlive their descriptor.
			if (round % 2 == 0 && fpgaDeviceClose(fd) != 0)
				wrong.fetch_add(1, std::memory_order_relaxed);
			if (mapping == MAP_FAILED) {
				failedMaps.fetch_add(1, std::memory_order_relaxed);
			} else {
				// On even rounds the descriptor is already closed here, and the mapping alone must
				// keep the memory readable.
				if (memcmp(mapping, bytes.data(), 64) != 0)
					wrong.fetch_add(1, std::memory_order_relaxed);
				if (fpgaDeviceMunmap(mapping, BITINFO_SIZE) != 0)
					wrong.fetch_add(1, std::memory_order_relaxed);
			}
			if (round % 2 == 1 && fpgaDeviceClose(fd) != 0)
				wrong.fetch_add(1, std::memory_order_relaxed);

			void *memory = fpgaHostAllocate(64);
			if (memory == nullptr)
				failedAllocations.fetch_add(1, std::memory_order_relaxed);
			// A failed allocation passes null, which the board's free ignores.
			fpgaHostFree(memory);
		}
	};
	std::vector<std::thread> workers;
	for (unsigned t = 0; t < threads; ++t)
		workers.emplace_back(work);
	for (std::thread &worker : workers)
		worker.join();

	EXPECT_EQ(wrong.load(), 0u);
	EXPECT_EQ(failedReads.load(), faults);
	EXPECT_EQ(failedMaps.load(), faults);
	EXPECT_EQ(failedAllocations.load(), faults);
	EXPECT_EQ(Board::get().pendingFaults(), 0u);
	EXPECT_TRUE(guard.nothingLeft());
}
