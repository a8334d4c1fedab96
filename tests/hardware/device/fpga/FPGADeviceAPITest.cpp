// The kordo_fpga_ functions over the simulated board's first device, and
// their answers without one.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FPGABoard.hpp"
#include "system/FPGADeviceAPI.hpp"

using namespace FPGABoardTest;

// Calls the C allocation and copy functions against the accelerator that BoardFixture brings up
// anew for each test. Results are checked through the returned status, the accelerator's own
// allocator figures and the bytes in simulated DMA memory. Addresses and sizes are 64-bit here
// while the device uses 32 bits, so several tests pass values above that range.
class FPGADeviceAPITest : public BoardFixture {
};

TEST_F(FPGADeviceAPITest, MallocIsGranuleAligned)
{
	const uint64_t granule = _accelerator->getAllocator().getGranule();
	// Starting from 1 rather than 0 lets the alignment check catch an output that was never
	// written, since 0 is a multiple of any granule.
	uint64_t first = 1, second = 1;
	ASSERT_EQ(kordo_fpga_malloc(1, &first), KORDO_FPGA_SUCCESS);
	ASSERT_EQ(kordo_fpga_malloc(1, &second), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(first % granule, 0u);
	EXPECT_EQ(second, first + granule);
	EXPECT_LE(first, UINT32_MAX) << "FPGA addresses are 32-bit, widened with zeros";

	// A zero size takes a granule too, so the next one does not share it.
	uint64_t empty = 0, after = 0;
	ASSERT_EQ(kordo_fpga_malloc(0, &empty), KORDO_FPGA_SUCCESS);
	ASSERT_EQ(kordo_fpga_malloc(1, &after), KORDO_FPGA_SUCCESS);
	EXPECT_NE(empty, after);
	EXPECT_EQ(after, empty + granule);

	for (uint64_t address : {first, second, empty, after})
		EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_SUCCESS);
}

TEST_F(FPGADeviceAPITest, RefusedSizes)
{
	// A nonzero start shows that a refused request writes 0 to the output instead of leaving it
	// alone.
	uint64_t address = 12345;
	// 4 GiB + 16 bytes would be allocated as 16 bytes if the size were
	// truncated to 32 bits.
	EXPECT_EQ(kordo_fpga_malloc(((uint64_t) 1 << 32) + 16, &address), KORDO_FPGA_ERROR);
	EXPECT_EQ(address, 0u);
	EXPECT_EQ(kordo_fpga_malloc(_accelerator->getAllocator().getPoolSize() + 1, &address), KORDO_FPGA_ERROR);
	EXPECT_EQ(address, 0u);
}

TEST_F(FPGADeviceAPITest, DoubleFreeAnswersErrorTheSecondTime)
{
	uint64_t address = 0;
	ASSERT_EQ(kordo_fpga_malloc(100, &address), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_ERROR);
	EXPECT_EQ(kordo_fpga_free(address + ((uint64_t) 1 << 32)), KORDO_FPGA_ERROR) << "not truncated to another address";
}

TEST_F(FPGADeviceAPITest, SyncCopyEvaluatesItsPredicateOnce)
{
	ASSERT_EQ(_accelerator->getMemSyncType(), FPGAAccelerator::SYNC);
	uint64_t address = 0;
	ASSERT_EQ(kordo_fpga_malloc(64, &address), KORDO_FPGA_SUCCESS);
	std::vector<uint8_t> in(64), out(64);
	for (int i = 0; i < 64; i++)
		in[i] = (uint8_t) (i * 3);
	// The counter is static and may already have advanced, so only its growth is compared.
	const uint64_t before = FPGADeviceAPI::copyPredicateEvaluations.load();
	EXPECT_EQ(kordo_fpga_memcpy(in.data(), address, 64, KORDO_FPGA_HOST_TO_DEV), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(FPGADeviceAPI::copyPredicateEvaluations.load(), before + 1);
	// Any value but KORDO_FPGA_HOST_TO_DEV copies out.
	EXPECT_EQ(kordo_fpga_memcpy(out.data(), address, 64, (kordo_fpga_copy_t) 7), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(out, in);
	EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_SUCCESS);
}

TEST_F(FPGADeviceAPITest, CopyDirectionsByName)
{
	uint64_t address = 0;
	ASSERT_EQ(kordo_fpga_malloc(16, &address), KORDO_FPGA_SUCCESS);
	uint8_t *device = dma((void *) (uintptr_t) address, 16);
	memset(device, 0x11, 16);
	uint8_t host[16];
	memset(host, 0x22, 16);
	// 0 is KORDO_FPGA_DEV_TO_HOST here, though 0 is "to the device" in the
	// task and DMA libraries.
	EXPECT_EQ(kordo_fpga_memcpy(host, address, 16, KORDO_FPGA_DEV_TO_HOST), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(host[0], 0x11);
	// A third fill value keeps the directions apart: host[0] went from 0x22 to 0x11, and
	// device[15] must now go from 0x11 to 0x33.
	memset(host, 0x33, 16);
	EXPECT_EQ(kordo_fpga_memcpy(host, address, 16, KORDO_FPGA_HOST_TO_DEV), KORDO_FPGA_SUCCESS);
	EXPECT_EQ(device[15], 0x33);
	EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_SUCCESS);
}

TEST_F(FPGADeviceAPITest, CopiesOutsideThePoolAreFatal)
{
	uint64_t address = 0;
	ASSERT_EQ(kordo_fpga_malloc(64, &address), KORDO_FPGA_SUCCESS);
	std::vector<uint8_t> host(128);
	const uint64_t end = _accelerator->getAllocator().getPhysicalBase() + _accelerator->getAllocator().getPoolSize();
	struct Case {
		uint64_t _address;
		uint64_t _size;
		const char *_message;
	};
	// In order: a range that starts inside the pool and runs 64 bytes past its end, one byte at
	// the first address after it, address 0, then a size and an address that would look valid if
	// cut to 32 bits (4 GiB + 16 would become 16).
	const std::vector<Case> cases = {
		{end - 64, 128, "outside the device memory pool"},
		{end, 1, "outside the device memory pool"},
		{0, 16, "outside the device memory pool"},
		{address, ((uint64_t) 1 << 32) + 16, "does not fit in 32 bits"},
		{address + ((uint64_t) 1 << 32), 16, "does not fit in 32 bits"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._address);
		// The fatal call runs in a child process, so this one keeps its runtime and allocation for
		// the next case and the final free.
		EXPECT_DEATH(kordo_fpga_memcpy(host.data(), c._address, c._size, KORDO_FPGA_HOST_TO_DEV), c._message);
	}
	EXPECT_EQ(kordo_fpga_free(address), KORDO_FPGA_SUCCESS);
}

TEST_F(FPGADeviceAPITest, WidePortsAreNotSupported)
{
	uint64_t word = 0;
	// Unlike kordo_fpga_memcpy at address 0, which is fatal, these calls return a status.
	EXPECT_EQ(kordo_fpga_memcpy_wideport_in(&word, 0, 1), KORDO_FPGA_ERROR);
	EXPECT_EQ(kordo_fpga_memcpy_wideport_out(&word, 0, 1), KORDO_FPGA_ERROR);
}
