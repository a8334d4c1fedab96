// Threads allocating at once each get their own buffer: the mapping and the
// query of its handle are one step for the driver's "last buffer".
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "BlockBuilder.hpp"
#include "SimulatedBoard.hpp"
#include "SimulatedFpga.hpp"
#include "libskarn.h"

namespace {

TEST(SkarnStress, ThreadsAllocatingAtOnceGetTheirOwnBuffers)
{
	simboard::BoardGuard guard;
	auto fpga = simboard::attachBitinfo(fpga_test::BlockBuilder().accCount(1).bytes());
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	constexpr unsigned Threads = 8, Rounds = 200;
	struct Result {
		unsigned _wrong = 0;
	};
	std::vector<Result> results(Threads);
	std::vector<std::thread> threads;
	for (unsigned t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			for (unsigned r = 0; r < Rounds; ++r) {
				void *address;
				skarn_buf_handle handle;
				if (skarnAllocateHost(0, &address, &handle, 64) != SKARN_SUCCESS) {
					++results[t]._wrong;
					continue;
				}
				const uint64_t mark = (uint64_t(t) << 32) | r;
				skarnMemcpy(const_cast<uint64_t *>(&mark), handle, sizeof(mark), 0, SKARN_TO_DEVICE);
				unsigned long bus = 0;
				skarnGetDeviceAddress(handle, &bus);
				// The board's bytes at the handle's DMA address are this thread's.
				uint64_t seen = 0;
				if (const uint8_t *memory = fpga->dmaMemory(static_cast<uint32_t>(bus), sizeof(seen)))
					memcpy(&seen, memory, sizeof(seen));
				if (seen != mark || memcmp(address, &mark, sizeof(mark)) != 0)
					++results[t]._wrong;
				if (skarnFree(handle) != SKARN_SUCCESS)
					++results[t]._wrong;
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	for (const Result &result : results)
		EXPECT_EQ(result._wrong, 0u);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	EXPECT_EQ(fpga->liveDmaBuffers(), 0u);
	fpga.reset();
	EXPECT_TRUE(guard.nothingLeft());
}

} // namespace
