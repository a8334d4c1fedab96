// The simulated board's device files, answered by the driver's core over
// simulated FPGA and DMA memory, through the device calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "BlockBuilder.hpp"
#include "SimulatedBoard.hpp"
#include "SimulatedFpga.hpp"
#include "device-calls.h"
#include "device-files.h"

using namespace simboard;

namespace {

constexpr uint64_t CmdIn = 0xA0000000, CmdOut = 0xA0010000, Rstn = 0xA0040000, Counter = 0xA0050000;

// The probe test opens each of these, on a full board and on a bare one.
const char *const allFiles[] = {
	VARDA_FPGA_SKARN_FILE, VARDA_FPGA_SKARN_MEM_FILE, VARDA_FPGA_SKARN_DEV_MEM_FILE, VARDA_FPGA_BITINFO_FILE,
	VARDA_FPGA_HWCOUNTER_FILE, VARDA_FPGA_RSTN_FILE, VARDA_FPGA_CMD_IN_QUEUE_FILE, VARDA_FPGA_CMD_OUT_QUEUE_FILE,
	VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, VARDA_FPGA_SPAWN_IN_QUEUE_FILE,
};

// A board with every optional part: both command queues, both spawn queues, reset, counter and
// device memory. Tests that need a file to exist start from it.
FpgaConfig fullConfig()
{
	FpgaConfig config;
	config._block = fpga_test::BlockBuilder()
		.accCount(2)
		.cmdIn(CmdIn, 64)
		.cmdOut(CmdOut, 64)
		.spawnIn(0xA0020000, 512)
		.spawnOut(0xA0030000, 512)
		.managedRstn(Rstn)
		.hwcounter(Counter)
		.bytes();
	config._devMem = true;
	return config;
}

class DriverFilesTest : public ::testing::Test {
protected:
	BoardGuard _guard;
	long _page = sysconf(_SC_PAGESIZE);
};

// Opens each file on two boards. The full one must offer them all; the bare one shows the two ways
// a file can be unavailable.
TEST_F(DriverFilesTest, ProbeCreatesTheFilesTheDeviceTreeAllows)
{
	{
		auto fpga = SimulatedFpga::attach(fullConfig());
		ASSERT_EQ(fpga->probeResult(), 0);
		for (const char *path : allFiles) {
			const int fd = fpgaDeviceOpen(path, O_RDONLY, 0);
			EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
			EXPECT_EQ(fpgaDeviceClose(fd), 0);
		}
		EXPECT_NE(fpga->logText().find("<varda_fpga> Module probe\n"), std::string::npos);
	}
	// Removes the first board's files, so that the second attach starts from an empty board.
	Board::get().reset();

	FpgaConfig bare;
	bare._bitinfo = false;
	// Watches the FPGA without holding it, which lets the test see when its last owner goes.
	std::weak_ptr<SimulatedFpga> gone;
	{
		auto fpga = SimulatedFpga::attach(bare);
		gone = fpga;
		for (const char *path : allFiles) {
			SCOPED_TRACE(path);
			errno = 0;
			const int fd = fpgaDeviceOpen(path, O_RDONLY, 0);
			const bool absent = path == std::string(VARDA_FPGA_BITINFO_FILE)
				|| path == std::string(VARDA_FPGA_SKARN_DEV_MEM_FILE);
			const bool needsBlock = path == std::string(VARDA_FPGA_HWCOUNTER_FILE)
				|| std::string(path).find("/hwruntime/") != std::string::npos;
			if (absent || needsBlock) {
				EXPECT_EQ(fd, -1);
				// ENOENT is a file that was never created; ENODEV is one that exists but cannot be
				// opened without the block that describes its hardware.
				EXPECT_EQ(errno, absent ? ENOENT : ENODEV);
			} else {
				EXPECT_GE(fd, 0);
				EXPECT_EQ(fpgaDeviceClose(fd), 0);
			}
		}
	}
	// Its files hold it; with them gone, remove runs.
	EXPECT_FALSE(gone.expired());
	Board::get().reset();
	EXPECT_TRUE(gone.expired());
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(DriverFilesTest, QueuesMapTheirFpgaMemoryOnly)
{
	auto fpga = SimulatedFpga::attach(fullConfig());
	const int fd = fpgaDeviceOpen(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	errno = 0;
	// The queue's file has one user at a time.
	EXPECT_EQ(fpgaDeviceOpen(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR, 0), -1);
	EXPECT_EQ(errno, EBUSY);

	// Two accelerators of 64 entries: 1024 bytes, one page.
	auto *queue = static_cast<uint64_t *>(fpgaDeviceMmap(nullptr, 1024, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
	ASSERT_NE(queue, MAP_FAILED);
	// Entry 64 is the first of the second accelerator, at byte 64 * 8 = 512, so the check below
	// looks at 0xA0000200 in the FPGA's memory.
	queue[64] = 0x8000000000000001ULL;
	uint64_t seen;
	memcpy(&seen, fpga->fpgaMemory(CmdIn + 64 * 8, 8), sizeof(seen));
	EXPECT_EQ(seen, 0x8000000000000001ULL) << "the mapping is not the FPGA's memory";
	errno = 0;
	// The queue fills one page: neither two pages from its start nor anything from its second page
	// may be mapped.
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 2 * _page, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
	EXPECT_EQ(errno, EINVAL);
	errno = 0;
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 1024, PROT_READ, MAP_SHARED, fd, _page), MAP_FAILED);
	EXPECT_EQ(errno, EINVAL);

	// Closed while mapped: the device stays held until the mapping goes.
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(fpgaDeviceOpen(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR, 0), -1);
	EXPECT_EQ(errno, EBUSY);
	// The mapping was the last hold on the device, so the open after this succeeds.
	EXPECT_EQ(fpgaDeviceMunmap(queue, 1024), 0);
	const int again = fpgaDeviceOpen(VARDA_FPGA_CMD_IN_QUEUE_FILE, O_RDWR, 0);
	EXPECT_GE(again, 0);
	EXPECT_EQ(fpgaDeviceClose(again), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

// Follows a DMA buffer from its mapping through handle, bus address and release to its end, then
// tries the size cap and a close with live mappings.
TEST_F(DriverFilesTest, DmaBuffersAreSimulatedMemoryByBusAddress)
{
	auto fpga = SimulatedFpga::attach(fullConfig());
	const int fd = fpgaDeviceOpen(VARDA_FPGA_SKARN_MEM_FILE, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	errno = 0;
	EXPECT_EQ(fpgaDeviceOpen(VARDA_FPGA_SKARN_MEM_FILE, O_RDWR, 0), -1);
	EXPECT_EQ(errno, EBUSY);

	auto *buffer = static_cast<uint8_t *>(fpgaDeviceMmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
	ASSERT_NE(buffer, MAP_FAILED);
	uint32_t handle = 0;
	// The driver answers for the most recent mapping, so this must come before another buffer is
	// mapped.
	ASSERT_EQ(fpgaDeviceIoctl(fd, SKARNMEM_GET_LAST_KERN_BUFF, &handle), 0);
	// The request reads the handle from this word and writes the address over it; the copy keeps
	// the handle for the release.
	uint32_t bus = handle;
	ASSERT_EQ(fpgaDeviceIoctl(fd, SKARNMEM_GET_DMA_ADDRESS, &bus), 0);
	EXPECT_NE(bus, 0u);
	EXPECT_EQ(fpga->liveDmaBytes(), 4096u);
	buffer[100] = 0x42;
	ASSERT_NE(fpga->dmaMemory(bus, 4096), nullptr);
	EXPECT_EQ(fpga->dmaMemory(bus + 100, 1)[0], 0x42);
	// 4000 + 100 is 4100, 4 bytes beyond the 4096 of the buffer, and a range that does not fit
	// entirely gives null.
	EXPECT_EQ(fpga->dmaMemory(bus + 4000, 100), nullptr) << "past the buffer";

	uint32_t word = handle;
	// The answer is the buffer's size, not 0, which is how a caller learns what to unmap. The
	// memory itself stays until the mapping goes.
	EXPECT_EQ(fpgaDeviceIoctl(fd, SKARNMEM_RELEASE_KERN_BUFF, &word), 4096);
	EXPECT_EQ(fpga->liveDmaBuffers(), 1u) << "freed while mapped";
	EXPECT_EQ(fpgaDeviceMunmap(buffer, 4096), 0);
	EXPECT_EQ(fpga->liveDmaBuffers(), 0u);

	// The size cap: what tests set is what can be allocated at once.
	fpga->setDmaLimit(3 * 4096);
	void *first = fpgaDeviceMmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	ASSERT_NE(first, MAP_FAILED);
	errno = 0;
	// The cap is 12288 bytes and 8192 are in use: 8192 more would make 16384 and fail, while the
	// 4096 of the next call fit exactly.
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
	EXPECT_EQ(errno, ENOMEM);
	void *second = fpgaDeviceMmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	EXPECT_NE(second, MAP_FAILED);

	// Closed while mapped: the file, and with it every buffer not released,
	// goes with the last mapping.
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(fpga->liveDmaBuffers(), 2u);
	EXPECT_EQ(fpgaDeviceMunmap(first, 2 * 4096), 0);
	// Unmapping the first buffer frees nothing, as it was not released and the second mapping
	// still holds the file open.
	EXPECT_EQ(fpga->liveDmaBuffers(), 2u);
	EXPECT_EQ(fpgaDeviceMunmap(second, 4096), 0);
	EXPECT_EQ(fpga->liveDmaBuffers(), 0u);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(DriverFilesTest, TheCounterRunsAndCrossesItsHalvesCleanly)
{
	auto fpga = SimulatedFpga::attach(fullConfig());
	const int fd = fpgaDeviceOpen(VARDA_FPGA_HWCOUNTER_FILE, O_RDONLY, 0);
	ASSERT_GE(fd, 0);
	uint32_t address = 0;
	EXPECT_EQ(fpgaDeviceIoctl(fd, HWCOUNTER_GET_ADDR, &address), 0);
	EXPECT_EQ(address, Counter);
	uint32_t half;
	errno = 0;
	// The counter is read as a whole 8-byte value; half of it is refused.
	EXPECT_EQ(fpgaDeviceRead(fd, &half, sizeof(half)), -1);
	EXPECT_EQ(errno, EINVAL);

	// Starts 20000 counts below 2^32, so that the reads take place around the carry from the low
	// half into the high one.
	fpga->setCounter((uint64_t(1) << 32) - 20000);
	uint64_t previous = 0;
	for (int i = 0; i < 200; ++i) {
		uint64_t value = 0;
		ASSERT_EQ(fpgaDeviceRead(fd, &value, sizeof(value)), 8);
		// Catches the old high half joined with the new low one, which would seem to jump back by
		// 2^32.
		EXPECT_GE(value, previous);
		// The opposite mix, a new high half with an old low one, would be close to 2^33 and so
		// above this limit of 1.5 * 2^32.
		EXPECT_LT(value, (uint64_t(1) << 32) + (uint64_t(1) << 31)) << "a carry seen as 2^32 more";
		previous = value;
	}
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(DriverFilesTest, TheBlockIsWrittenOnlyWithTheCapability)
{
	auto fpga = SimulatedFpga::attach(fullConfig());
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	errno = 0;
	// The open for writing succeeded; it is the writable mapping that is refused.
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
	EXPECT_EQ(errno, EPERM);
	// Granted after the open, and the same descriptor can then map: the capability is checked at
	// each mapping.
	fpga->setAdmin(true);
	void *block = fpgaDeviceMmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	ASSERT_NE(block, MAP_FAILED);
	EXPECT_EQ(fpgaDeviceMunmap(block, 4096), 0);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

} // namespace
