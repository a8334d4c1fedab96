// The driver's core over a fake kernel: open counting, the bitinfo reads and
// writes, requests, the counter, the buffer registry, every mapping bound,
// probe and remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BlockBuilder.hpp"
#include "FakeHost.hpp"
#include "core.h"
#include "device-files.h"

using fpga_test::BlockBuilder;
using fpga_test::FakeHost;

// What user space sends is what the driver dispatches on.
static_assert(VF_BITINFO_GET_SUPPORTED_VERSION == BITINFO_GET_SUPPORTED_VERSION, "");
static_assert(VF_HWCOUNTER_GET_ADDR == HWCOUNTER_GET_ADDR, "");
static_assert(VF_SKARNMEM_GET_LAST_KERN_BUFF == SKARNMEM_GET_LAST_KERN_BUFF, "");
static_assert(VF_SKARNMEM_RELEASE_KERN_BUFF == SKARNMEM_RELEASE_KERN_BUFF, "");
static_assert(VF_SKARNMEM_GET_DMA_ADDRESS == SKARNMEM_GET_DMA_ADDRESS, "");
static_assert(VF_BITINFO_SIZE == BITINFO_SIZE, "");

namespace {

constexpr uint64_t Page = FakeHost::PageSize;
// These addresses lie above the first GiB, which the fake host treats as System RAM. Moving one
// below 0x40000000 would make its mapping tests fail as mappings of RAM.
constexpr uint64_t CmdIn = 0xA0000000, CmdOut = 0xA0010000, SpawnIn = 0xA0020000, SpawnOut = 0xA0030000,
	Rstn = 0xA0040000, Counter = 0xA0050000, DevMem = 0xC0000000;
constexpr uint32_t DevMemSize = 3 * Page;
constexpr uint32_t AllFlags = VF_VMA_SHARED | VF_VMA_WRITE | VF_VMA_MAYWRITE;

// Two accelerators: command-in 2 x 64 entries (1024 bytes, one page),
// command-out 2 x 600 (9600 bytes, three pages), spawn-in 1024 entries (two
// pages), no spawn-out queue.
BlockBuilder testBoard()
{
	BlockBuilder builder;
	// Set outright because this board has no type table: the summed count would be 0, and the
	// command queues, sized per accelerator, would have no bytes to map.
	builder.accCount(2)
		.cmdIn(CmdIn, 64)
		.cmdOut(CmdOut, 600)
		.spawnIn(SpawnIn, 1024)
		.spawnOut(SpawnOut, 0)
		.managedRstn(Rstn)
		.hwcounter(Counter);
	return builder;
}

// Gives each test its own fake host and an initialised but unprobed driver, so a test can arrange
// the device tree first. TearDown destroys the driver without removing it; tests about what remove
// undoes call vf_remove themselves.
class CoreTest : public ::testing::Test {
protected:
	FakeHost _host;
	vf_driver _drv;
	std::vector<uint8_t> _bytes;

	void SetUp() override { vf_init(&_drv, &FakeHost::Operations, &_host, Page); }
	void TearDown() override { vf_destroy(&_drv); }

	//! The device tree with this block RAM (of blockSize bytes, holding
	//! the block) and the device-side memory.
	void describe(const BlockBuilder &block, uint64_t blockSize = BITINFO_SIZE)
	{
		_bytes = block.bytes();
		_host.addRegion(FakeHost::BitinfoAddress, blockSize);
		// Copies no more than the region holds: with a block RAM of 100 bytes, the remaining 3996
		// bytes of the block are left out.
		memcpy(_host.memory(FakeHost::BitinfoAddress), _bytes.data(), std::min<uint64_t>(blockSize, _bytes.size()));
		_host._lookups["bitstreaminfo"] = FakeHost::Lookup{0, FakeHost::BitinfoAddress, blockSize};
		_host._lookups["devMem"] = FakeHost::Lookup{0, DevMem, DevMemSize};
		_host.addRegion(Counter, Page);
	}

	// The log is cleared so that later checks see messages from the test's own calls. A failed
	// ASSERT here returns from this helper alone, and the test body goes on.
	void probe(const BlockBuilder &block = testBoard())
	{
		describe(block);
		ASSERT_EQ(vf_probe(&_drv), 0);
		_host._log.clear();
	}

	uint8_t *block() { return _host.memory(FakeHost::BitinfoAddress); }

	// Starts from a zeroed structure, so private_data is null until vf_mmap fills it in.
	static vf_vma vma(uint64_t length, uint32_t flags = AllFlags, uint64_t pgoff = 0)
	{
		vf_vma v{};
		v.length = length;
		v.pgoff = pgoff;
		v.flags = flags;
		return v;
	}

	// The word travels both ways: it carries a handle into the driver and comes back with the
	// answer.
	long request(vf_device dev, unsigned int code, uint32_t &word)
	{
		return vf_ioctl(&_drv, dev, code, &word);
	}
};

// ---- Open counting ----

struct OpenCase {
	vf_device _dev;
	// The name as the open and close messages print it, also used as the test's suffix. The memory
	// device appears here as varda_fpga_mem, while the message of vf_remove calls it skarn_mem.
	const char *_name;
	int _limit;
};

class OpenCountingTest : public CoreTest, public ::testing::WithParamInterface<OpenCase> {
};

TEST_P(OpenCountingTest, TheLimitHoldsAndCloseMakesRoom)
{
	const OpenCase &c = GetParam();
	probe();
	// Fills the device to its limit, so that the next open is the first one too many: the second
	// for most devices, the 1001st for bitinfo.
	for (int i = 0; i < c._limit; ++i)
		ASSERT_EQ(vf_open(&_drv, c._dev), 0) << "open " << i + 1;
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, std::string("<varda_fpga> Open '") + c._name + "'\n"));

	EXPECT_EQ(vf_open(&_drv, c._dev), -EBUSY);
	EXPECT_TRUE(_host.logged(VF_LOG_ERR, std::string("<varda_fpga> open: Device '") + c._name
		+ "' opened more times than allowed (" + std::to_string(c._limit) + ")\n")) << _host.logText();
	// Had the refused open been counted, one close would not bring the count below the limit and
	// the device would stay busy.
	EXPECT_EQ(vf_counter_read(&_drv.opens[c._dev]), c._limit) << "a refused open changed the counter";

	// One close and one open bring the count back to the limit, so the loop below needs exactly
	// that many releases to reach zero.
	ASSERT_EQ(vf_release(&_drv, c._dev), 0);
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, std::string("<varda_fpga> Close '") + c._name + "'\n"));
	EXPECT_EQ(vf_open(&_drv, c._dev), 0) << "no room after a close";
	for (int i = 0; i < c._limit; ++i)
		ASSERT_EQ(vf_release(&_drv, c._dev), 0);

	// Kept as the driver has it: only the message and the answer show it.
	EXPECT_EQ(vf_release(&_drv, c._dev), -EPERM);
	EXPECT_TRUE(_host.logged(VF_LOG_ERR, std::string("<varda_fpga> close: Device '") + c._name
		+ "' has been closed more times than opened\n"));
	// The refused close must not take the counter to -1, which would let one holder too many in
	// afterwards.
	EXPECT_EQ(vf_counter_read(&_drv.opens[c._dev]), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, OpenCountingTest, ::testing::Values(
	OpenCase{VF_SKARN_MEM, "varda_fpga_mem", 1},
	OpenCase{VF_SKARN_DEV_MEM, "skarn_dev_mem", 1},
	OpenCase{VF_BITINFO, "bitinfo", 1000},
	OpenCase{VF_HWCOUNTER, "hwcounter", 1},
	OpenCase{VF_RSTN, "rstn", 1},
	OpenCase{VF_CMD_IN_QUEUE, "cmd_in_queue", 1},
	OpenCase{VF_CMD_OUT_QUEUE, "cmd_out_queue", 1},
	OpenCase{VF_SPAWN_OUT_QUEUE, "spawn_out_queue", 1},
	OpenCase{VF_SPAWN_IN_QUEUE, "spawn_in_queue", 1}),
	[](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param._name); });

// Without the block, the queue, reset and counter addresses would be
// whatever the driver's state held: never mapped.
TEST_F(CoreTest, OpensThatNeedTheBlockAreRefusedWithoutIt)
{
	// Nothing was described to the host, and probe still succeeds: a missing block is no probe
	// error, so the refusal has to come from open.
	ASSERT_EQ(vf_probe(&_drv), 0);
	for (vf_device dev : {VF_HWCOUNTER, VF_RSTN, VF_CMD_IN_QUEUE, VF_CMD_OUT_QUEUE, VF_SPAWN_OUT_QUEUE,
			VF_SPAWN_IN_QUEUE}) {
		SCOPED_TRACE(vf_device_name(dev));
		EXPECT_EQ(vf_open(&_drv, dev), -ENODEV);
		// A refused open must give its count back, or the device would answer -EBUSY from then on.
		EXPECT_EQ(vf_counter_read(&_drv.opens[dev]), 0);
	}
	// The buffer device takes nothing from the block, so it works without one.
	EXPECT_EQ(vf_open(&_drv, VF_SKARN_MEM), 0);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(CoreTest, TheCounterOpensOnlyOnAUsableAddress)
{
	// The low word of the address decides: 0x100000000 has a low word of 0 and counts as no
	// counter. 0xA0050002 is refused because it is not a multiple of 4.
	const struct {
		const char *_label;
		uint64_t _address;
		bool _failIoMap;
		int _result;
	} cases[] = {
		// Address 0 means no counter: mapping it would read physical 0.
		{"AddressZero", 0, false, -ENODEV},
		{"HighWordOnly", 0x100000000ULL, false, -ENODEV},
		{"InRam", 0x1000, false, -EINVAL},
		{"NotAWord", Counter + 2, false, -EINVAL},
		{"NotMapped", Counter, true, -ENOMEM},
		{"Usable", Counter, false, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		// Each row gets its own host and driver, since the block has to differ before probe and
		// the open count must start from zero.
		FakeHost host;
		host._failIoMap = false;
		vf_driver drv;
		vf_init(&drv, &FakeHost::Operations, &host, Page);
		const std::vector<uint8_t> bytes = testBoard().hwcounter(c._address).bytes();
		host.addRegion(FakeHost::BitinfoAddress, BITINFO_SIZE);
		memcpy(host.memory(FakeHost::BitinfoAddress), bytes.data(), BITINFO_SIZE);
		host.addRegion(Counter, Page);
		host._lookups["bitstreaminfo"] = FakeHost::Lookup{0, FakeHost::BitinfoAddress, BITINFO_SIZE};
		ASSERT_EQ(vf_probe(&drv), 0);
		// Switched on after probe, which maps the block itself; set earlier, it would leave the
		// driver without a block and the open would fail with -ENODEV instead of -ENOMEM.
		host._failIoMap = c._failIoMap;
		EXPECT_EQ(vf_open(&drv, VF_HWCOUNTER), c._result);
		EXPECT_EQ(vf_counter_read(&drv.opens[VF_HWCOUNTER]), c._result == 0 ? 1 : 0);
		if (c._result == 0) {
			uint32_t address = 0;
			EXPECT_EQ(vf_ioctl(&drv, VF_HWCOUNTER, VF_HWCOUNTER_GET_ADDR, &address), 0);
			EXPECT_EQ(address, static_cast<uint32_t>(c._address));
			EXPECT_EQ(vf_release(&drv, VF_HWCOUNTER), 0);
			// After the release the request still succeeds but answers 0, so a caller cannot pick
			// up the address of a counter that is no longer open.
			EXPECT_EQ(vf_ioctl(&drv, VF_HWCOUNTER, VF_HWCOUNTER_GET_ADDR, &address), 0);
			EXPECT_EQ(address, 0u) << "release keeps the address";
		}
		// Holds for refused opens too: a failed open may not leave a mapping of the counter
		// behind.
		EXPECT_EQ(host._liveIoMaps, 1) << "only the block stays mapped";
		vf_remove(&drv);
		vf_destroy(&drv);
	}
}

// ---- The bitinfo device ----

TEST_F(CoreTest, BitinfoReadsClipAndStartAtTheWordOfTheirPosition)
{
	probe(testBoard().userId(0x01020304));
	// Overwrites the whole block with a pattern. As 7 is odd, any 256 bytes in a row all differ,
	// so a read that starts a few bytes off is noticed.
	for (size_t i = 0; i < BITINFO_SIZE; ++i)
		block()[i] = static_cast<uint8_t>(i * 7 + 1);
	// The source is rounded down to a word, but the count is clipped from the position as given:
	// at 4090 a read of 100 returns 4096 - 4090 = 6 bytes, taken from 4088. The position then
	// advances by those 6 bytes to 4096.
	const struct {
		int64_t _position;
		size_t _count;
		ssize_t _result;
		//! Where the bytes come from.
		size_t _from;
	} cases[] = {
		{0, BITINFO_SIZE, BITINFO_SIZE, 0},
		{2, 10, 10, 0},
		{7, 3, 3, 4},
		{0, 10000, BITINFO_SIZE, 0},
		{4090, 100, 6, 4088},
		{4095, 1, 1, 4092},
		{BITINFO_SIZE, 10, 0, 0},
		{BITINFO_SIZE + 100, 10, 0, 0},
		{100, 0, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("position " + std::to_string(c._position) + ", count " + std::to_string(c._count));
		// One byte more than asked for, filled with 0xEE, so that the first byte after the result
		// shows whether the read went too far.
		std::vector<uint8_t> buffer(c._count + 1, 0xEE);
		int64_t position = c._position;
		ASSERT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), c._count, &position), c._result);
		EXPECT_EQ(position, c._position + c._result);
		if (c._result > 0) {
			EXPECT_EQ(memcmp(buffer.data(), block() + c._from, static_cast<size_t>(c._result)), 0);
		}
		EXPECT_EQ(buffer[static_cast<size_t>(c._result)], 0xEE) << "read past the count";
	}

	// The whole block, then the end.
	std::vector<uint8_t> buffer(BITINFO_SIZE);
	int64_t position = 0;
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), buffer.size(), &position), BITINFO_SIZE);
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), buffer.size(), &position), 0);

	// A copy that fails moves nothing.
	position = 0;
	// Lets the fake copy to user space stop after 100 bytes. The read reports -EFAULT rather than
	// a short count, and the position stays put so that the caller can retry.
	_host._userBudget = 100;
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), buffer.size(), &position), -EFAULT);
	EXPECT_EQ(position, 0);
	// Restored first, so that the next failure comes from the null buffer and not from a spent
	// budget.
	_host._userBudget = SIZE_MAX;
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, nullptr, 4, &position), -EFAULT);
}

// A block RAM shorter than the block: reads stop at its end, not past it.
TEST_F(CoreTest, BitinfoReadsStopAtTheEndOfTheBlockRam)
{
	// Tells the host that the block RAM has 100 bytes, although the block itself is 4096 long.
	describe(testBoard(), 100);
	ASSERT_EQ(vf_probe(&_drv), 0);
	std::vector<uint8_t> buffer(BITINFO_SIZE);
	int64_t position = 0;
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), buffer.size(), &position), 100);
	EXPECT_EQ(vf_read(&_drv, VF_BITINFO, buffer.data(), buffer.size(), &position), 0);
	// Mappings go by whole pages, so the bound for mapping is 100 rounded up to 4096, while reads
	// stop at byte 100.
	EXPECT_EQ(vf_map_bound(&_drv, VF_BITINFO), Page);
}

TEST_F(CoreTest, BitinfoWritesNeedTheCapability)
{
	probe();
	// A copy of the block as it was, against which both the refused write and the bytes around the
	// allowed one are compared.
	const std::vector<uint8_t> before(block(), block() + BITINFO_SIZE);
	std::vector<uint8_t> data(BITINFO_SIZE, 0x5A);
	int64_t position = 0;
	EXPECT_EQ(vf_write(&_drv, VF_BITINFO, data.data(), 64, &position), -EPERM);
	EXPECT_EQ(position, 0);
	EXPECT_EQ(memcmp(block(), before.data(), BITINFO_SIZE), 0) << "a refused write changed the block";

	_host._admin = true;
	// Writes round down like reads: 8 bytes at position 6 land in bytes 4 to 11, and the position
	// still moves from 6 to 14.
	position = 6;
	EXPECT_EQ(vf_write(&_drv, VF_BITINFO, data.data(), 8, &position), 8);
	EXPECT_EQ(position, 14);
	for (size_t i = 0; i < 16; ++i)
		EXPECT_EQ(block()[i], (i >= 4 && i < 12) ? 0x5A : before[i]) << "byte " << i;
	// Two bytes remain before 4096, so 100 are cut to 2; the next write then starts at the end and
	// returns 0.
	position = BITINFO_SIZE - 2;
	EXPECT_EQ(vf_write(&_drv, VF_BITINFO, data.data(), 100, &position), 2) << "not clipped to the block";
	EXPECT_EQ(vf_write(&_drv, VF_BITINFO, data.data(), 100, &position), 0);
}

TEST_F(CoreTest, AShortBitinfoWriteZeroesTheRestOfItsRange)
{
	probe();
	_host._admin = true;
	// A fill that is neither the data nor zero, so that bytes written, bytes zeroed and bytes left
	// alone can be told apart.
	memset(block(), 0xFF, BITINFO_SIZE);
	std::vector<uint8_t> data(1000, 0x11);
	int64_t position = 0;
	// The copy from user space stops after 300 of 1000 bytes: 0 to 299 hold data, 300 to 999 are
	// zeroed and 1000 onwards keep 0xFF. The call fails and the position stays at 0 although the
	// block has changed.
	_host._userBudget = 300;
	EXPECT_EQ(vf_write(&_drv, VF_BITINFO, data.data(), data.size(), &position), -EFAULT);
	EXPECT_EQ(position, 0);
	for (size_t i = 0; i < 1100; ++i) {
		const uint8_t expected = i < 300 ? 0x11 : (i < 1000 ? 0x00 : 0xFF);
		ASSERT_EQ(block()[i], expected) << "byte " << i;
	}
}

// ---- Requests ----

TEST_F(CoreTest, RequestsAreDispatchedByDevice)
{
	probe();
	// The address request answers with what open stored, so the counter has to be open for its row
	// to see a non-zero address.
	ASSERT_EQ(vf_open(&_drv, VF_HWCOUNTER), 0);
	// Unknown requests are answered differently by device: bitinfo and the counter give -EINVAL,
	// the buffer device gives 0 without touching the word, and the queue and device memory give
	// -ENOTTY.
	const struct {
		vf_device _dev;
		unsigned int _request;
		long _result;
		//! The word written, or 0xEEEEEEEE for none.
		uint32_t _word;
	} cases[] = {
		{VF_BITINFO, VF_BITINFO_GET_SUPPORTED_VERSION, 0, 11},
		{VF_BITINFO, VF_BITINFO_GET_SUPPORTED_VERSION + 1, -EINVAL, 0xEEEEEEEE},
		{VF_BITINFO, VF_HWCOUNTER_GET_ADDR, -EINVAL, 0xEEEEEEEE},
		{VF_HWCOUNTER, VF_HWCOUNTER_GET_ADDR, 0, static_cast<uint32_t>(Counter)},
		{VF_HWCOUNTER, VF_BITINFO_GET_SUPPORTED_VERSION, -EINVAL, 0xEEEEEEEE},
		{VF_HWCOUNTER, 0x80044901, -EINVAL, 0xEEEEEEEE},
		{VF_SKARN_MEM, 0x1234, 0, 0xEEEEEEEE},
		{VF_SKARN_MEM, VF_BITINFO_GET_SUPPORTED_VERSION, 0, 0xEEEEEEEE},
		{VF_CMD_IN_QUEUE, VF_BITINFO_GET_SUPPORTED_VERSION, -ENOTTY, 0xEEEEEEEE},
		{VF_SKARN_DEV_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, -ENOTTY, 0xEEEEEEEE},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(vf_device_name(c._dev)) + " request " + std::to_string(c._request));
		// A fill none of the expected answers uses, so an untouched word can be told from a
		// written one.
		uint32_t word = 0xEEEEEEEE;
		EXPECT_EQ(request(c._dev, c._request, word), c._result);
		EXPECT_EQ(word, c._word);
	}
	// Both requests have to write a word, so a null argument is reported as a failed copy.
	for (vf_device dev : {VF_BITINFO, VF_HWCOUNTER})
		EXPECT_EQ(vf_ioctl(&_drv, dev, dev == VF_BITINFO ? VF_BITINFO_GET_SUPPORTED_VERSION : VF_HWCOUNTER_GET_ADDR,
			nullptr), -EFAULT);
	EXPECT_EQ(vf_release(&_drv, VF_HWCOUNTER), 0);
}

TEST_F(CoreTest, ReadAndWriteOfTheMemoryDeviceAreNotSupported)
{
	probe();
	char buffer[8];
	int64_t position = 0;
	// The buffer device answers -ENOSYS for read and write, whereas reading a queue gives -EINVAL;
	// callers can tell the two apart.
	EXPECT_EQ(vf_read(&_drv, VF_SKARN_MEM, buffer, sizeof(buffer), &position), -ENOSYS);
	EXPECT_EQ(vf_write(&_drv, VF_SKARN_MEM, buffer, sizeof(buffer), &position), -ENOSYS);
	EXPECT_EQ(vf_read(&_drv, VF_CMD_IN_QUEUE, buffer, sizeof(buffer), &position), -EINVAL);
}

// ---- The counter ----

class CounterTest : public CoreTest {
protected:
	// Probes before opening, because the open takes the counter's address from the block.
	void SetUp() override
	{
		CoreTest::SetUp();
		probe();
		_host._counterAddress = Counter;
		ASSERT_EQ(vf_open(&_drv, VF_HWCOUNTER), 0);
	}
	void TearDown() override
	{
		// Released before the base class destroys the driver, which must still be valid for the
		// call.
		EXPECT_EQ(vf_release(&_drv, VF_HWCOUNTER), 0);
		CoreTest::TearDown();
	}
	// The position is a copy, so each call starts where it is told and the advance is dropped;
	// tests can read repeatedly from 0.
	ssize_t read(uint64_t &value, size_t count = 8, int64_t position = 0)
	{
		return vf_read(&_drv, VF_HWCOUNTER, &value, count, &position);
	}
};

TEST_F(CounterTest, OnlyWholeReadsAtTheStart)
{
	// Different values in the two halves reveal a swapped or doubled word.
	_host._counter = 0x0000000500000007ULL;
	uint64_t value = 0;
	EXPECT_EQ(read(value, 4), -EINVAL);
	EXPECT_EQ(read(value, 16), -EINVAL);
	EXPECT_EQ(read(value, 8, 8), -EINVAL);
	// Refusals have to come before the hardware is touched: none of the three bad reads may reach
	// a word of the counter.
	EXPECT_EQ(_host._counterWordReads, 0u);
	EXPECT_EQ(read(value), 8);
	EXPECT_EQ(value, 0x0000000500000007ULL);
	int64_t position = 0;
	EXPECT_EQ(vf_read(&_drv, VF_HWCOUNTER, nullptr, 8, &position), -EFAULT);
}

// The counter moves between the reads of its halves.  Read low then high,
// a carry in between gives a value 2^32 too large, then a smaller one.
TEST_F(CounterTest, ACarryBetweenTheHalvesIsNeverSeen)
{
	for (uint64_t step : {1ull, 3ull, 0x10000ull}) {
		// The carry falls between any two of the word reads.
		for (uint64_t ahead = 0; ahead < 4; ++ahead) {
			SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(ahead) + " steps before the carry");
			_host._counterStep = step;
			// Starts (ahead + 1) steps below 2^32. With step 1 and ahead 0 that is 0xFFFFFFFF, and
			// the first step carries; with step 0x10000 and ahead 3 it is 0xFFFC0000, and the
			// fourth does.
			_host._counter = 0x100000000ULL - (ahead + 1) * step;
			uint64_t previous = 0;
			for (int i = 0; i < 8; ++i) {
				// Together with the counter after the read, this brackets the values it really had
				// meanwhile. A torn read falls outside: an old high word gives too little, a new
				// high word with an old low word too much.
				const uint64_t before = _host._counter;
				uint64_t value = 0;
				ASSERT_EQ(read(value), 8);
				EXPECT_GE(value, before);
				EXPECT_LT(value, _host._counter) << "a value the counter never had";
				EXPECT_GE(value, previous) << "the counter went back";
				previous = value;
			}
		}
	}
}

// A high word that never holds still is a broken counter: the read gives up.
TEST_F(CounterTest, ACounterThatNeverSettlesIsAnError)
{
	// Each step changes the high word and leaves the low word as it is, so two looks at the high
	// word never agree.
	_host._counterStep = 1ull << 32;
	uint64_t value = 0;
	EXPECT_EQ(read(value), -EIO);
	// A try costs three word reads, and the number of tries is bounded, so a broken counter cannot
	// hold the caller forever.
	EXPECT_EQ(_host._counterWordReads, 3u * VF_COUNTER_READ_TRIES);
}

// ---- The buffer registry ----

class BufferTest : public CoreTest {
protected:
	// Opens the buffer device for the whole test. There is no matching TearDown: tests release it
	// themselves, since what a release frees is often what they check.
	void SetUp() override
	{
		CoreTest::SetUp();
		probe();
		ASSERT_EQ(vf_open(&_drv, VF_SKARN_MEM), 0);
	}

	//! Maps a buffer; its handle and its mapping's private data.
	uint32_t map(vf_vma &v, uint64_t length = Page)
	{
		// Asks for the last handle straight after the mapping, as a caller must: mmap has no way
		// to return the handle, and another mapping in between would change the answer.
		v = vma(length);
		EXPECT_EQ(vf_mmap(&_drv, VF_SKARN_MEM, &v), 0);
		uint32_t handle = 0;
		EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, handle), 0);
		return handle;
	}
};

TEST_F(BufferTest, AMappingIsABufferWithAHandleAndAnAddress)
{
	vf_vma v;
	const uint32_t handle = map(v);
	EXPECT_NE(handle, 0u);
	ASSERT_EQ(_host._maps.size(), 1u);
	EXPECT_TRUE(_host._maps[0]._dma);
	EXPECT_EQ(_host._maps[0]._size, Page);

	// The handle goes in and the bus address comes back in the same word, so a copy is used to
	// keep the handle for the release below.
	uint32_t address = handle;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_DMA_ADDRESS, address), 0);
	EXPECT_NE(address, 0u);
	EXPECT_EQ(address, _host._maps[0]._phys);

	uint32_t word = handle;
	// Success is the size of the buffer in bytes, not 0.
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, word), static_cast<long>(Page));
	// Released, and cleared as the last handle.
	word = 0xEEEEEEEE;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), -EFAULT);
	// Even with -EFAULT the word is written, so a caller that ignores the result finds 0 and not
	// an old handle.
	EXPECT_EQ(word, 0u);
	// Stands for the unmap. The buffer was released above, so this last mapping going away is what
	// frees its memory, once and at the address reported earlier.
	vf_vma_close(&_drv, v.private_data);
	EXPECT_EQ(_host._freedDma, std::vector<uint64_t>{address});
	EXPECT_EQ(_host._liveBuffers, 0);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(BufferTest, NoLastHandleBeforeAnyMapping)
{
	uint32_t word = 0xEEEEEEEE;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), -EFAULT);
	EXPECT_EQ(word, 0u) << "the word is written all the same";
	EXPECT_EQ(vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, nullptr), -EFAULT);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

// Handles are numbers the driver issued, looked up in its list: anything
// else (a kernel address, a guess, a handle already released) is refused.
TEST_F(BufferTest, ForeignAndStaleHandlesAreRefused)
{
	vf_vma first, second;
	const uint32_t stale = map(first);
	const uint32_t live = map(second);
	uint32_t word = stale;
	// Releasing and unmapping the first buffer turns its handle into a stale one, while the second
	// stays live for comparison.
	ASSERT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, word), static_cast<long>(Page));
	vf_vma_close(&_drv, first.private_data);

	// The expected word equals the handle passed in, as a refused request leaves it alone. live +
	// 1 is a near miss: a number that was not issued, right beside one that was.
	const struct {
		const char *_label;
		unsigned int _request;
		uint32_t _handle;
		long _result;
		uint32_t _word;
	} cases[] = {
		{"ReleaseStale", VF_SKARNMEM_RELEASE_KERN_BUFF, stale, -EINVAL, stale},
		{"AddressOfStale", VF_SKARNMEM_GET_DMA_ADDRESS, stale, -EINVAL, stale},
		{"ReleaseForeign", VF_SKARNMEM_RELEASE_KERN_BUFF, 0xC0DE1234, -EINVAL, 0xC0DE1234},
		{"AddressOfForeign", VF_SKARNMEM_GET_DMA_ADDRESS, live + 1, -EINVAL, live + 1},
		{"ReleaseNull", VF_SKARNMEM_RELEASE_KERN_BUFF, 0, -EINVAL, 0},
		{"AddressOfNull", VF_SKARNMEM_GET_DMA_ADDRESS, 0, -EINVAL, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		uint32_t handle = c._handle;
		EXPECT_EQ(request(VF_SKARN_MEM, c._request, handle), c._result);
		EXPECT_EQ(handle, c._word);
	}
	EXPECT_EQ(vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, nullptr), -EFAULT);
	EXPECT_EQ(vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_GET_DMA_ADDRESS, nullptr), -EFAULT);
	// The live buffer is still there, and still the last one.
	word = 0;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), 0);
	EXPECT_EQ(word, live);
	EXPECT_EQ(_host._liveBuffers, 1);
	// Unmapped without a release request, so the buffer stays registered until the device is
	// released on the next line.
	vf_vma_close(&_drv, second.private_data);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
	EXPECT_EQ(_host._liveBuffers, 0);
}

// The library releases a buffer and unmaps it right after: the memory goes
// back with the mapping, not before, whichever order a copy of the mapping
// (a fork) goes in.
TEST_F(BufferTest, ABufferIsFreedWithItsLastMapping)
{
	vf_vma v;
	uint32_t handle = map(v);
	// What the kernel does on fork: the buffer now has two mappings. The release request drops
	// neither, the first close leaves one, and the second close leaves none and frees the memory.
	vf_vma_open(&_drv, v.private_data);
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, handle), static_cast<long>(Page));
	EXPECT_TRUE(_host._freedDma.empty()) << "freed while mapped";
	vf_vma_close(&_drv, v.private_data);
	EXPECT_TRUE(_host._freedDma.empty()) << "freed while the fork's mapping is there";
	vf_vma_close(&_drv, v.private_data);
	EXPECT_EQ(_host._freedDma.size(), 1u);
	EXPECT_EQ(_host._liveBuffers, 0);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(BufferTest, CloseReleasesEveryBuffer)
{
	// Three buffers lose their mapping without being released, and a fourth keeps it across the
	// release of the device.
	vf_vma unmapped[3], mapped;
	for (vf_vma &v : unmapped) {
		map(v);
		vf_vma_close(&_drv, v.private_data);
	}
	map(mapped);
	// An unmapped buffer that was not released still belongs to its holder, who may have handed
	// its address to the device.
	EXPECT_TRUE(_host._freedDma.empty());
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
	// Three and not four: memory still visible to a process cannot go back yet. The fourth follows
	// when its mapping closes, after the device itself was released.
	EXPECT_EQ(_host._freedDma.size(), 3u);
	vf_vma_close(&_drv, mapped.private_data);
	EXPECT_EQ(_host._freedDma.size(), 4u);
	EXPECT_EQ(_host._liveBuffers, 0);

	// The next holder starts without a last buffer.
	ASSERT_EQ(vf_open(&_drv, VF_SKARN_MEM), 0);
	// A handle left over from the previous holder would name a buffer that has been freed.
	uint32_t word = 0xEEEEEEEE;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), -EFAULT);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(BufferTest, TheLastHandleNamesTheNewestBuffer)
{
	vf_vma v[3];
	uint32_t handles[3];
	for (int i = 0; i < 3; ++i)
		handles[i] = map(v[i]);
	EXPECT_NE(handles[0], handles[1]);
	EXPECT_NE(handles[1], handles[2]);
	// Releases the middle one of three, so neither the oldest nor the newest handle could pass by
	// accident; the last handle has to stay at handles[2].
	uint32_t word = handles[1];
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, word), static_cast<long>(Page));
	word = 0;
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), 0);
	EXPECT_EQ(word, handles[2]) << "releasing another buffer cleared the last handle";
	// The first and third buffers were never released by request, so they go with the release of
	// the device below.
	for (vf_vma &each : v)
		vf_vma_close(&_drv, each.private_data);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(BufferTest, AllocationAndMappingFailuresLeaveNothing)
{
	// -ENXIO from the mapping step reaches the caller as -EAGAIN, with the original error in the
	// log as -6. In the last row two pages begin one page below 4 GiB, so the start fits in 32
	// bits but the end does not.
	const struct {
		const char *_label;
		uint64_t _length;
		uint64_t _pgoff;
		bool _failDma, _failBuffer;
		int _mapError;
		uint64_t _nextDma;
		int _result;
	} cases[] = {
		// The release answer carries the size in 32 bits.
		{"TwoGigabytes", 0x80000000ULL, 0, false, false, 0, 0x10000000, -EINVAL},
		{"Offset", Page, 1, false, false, 0, 0x10000000, -EINVAL},
		{"NoDmaMemory", Page, 0, true, false, 0, 0x10000000, -ENOMEM},
		{"NoDescriptor", Page, 0, false, true, 0, 0x10000000, -ENOMEM},
		{"MappingFails", Page, 0, false, false, -ENXIO, 0x10000000, -EAGAIN},
		// The bus address must fit the interface's 32-bit word.
		{"BusAddressAbove32Bits", Page, 0, false, false, 0, 0x100000000ULL, -ENOMEM},
		{"BufferCrossing4GiB", 2 * Page, 0, false, false, 0, 0x100000000ULL - Page, -ENOMEM},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		// All rows share one host and one open device, so each sets every switch anew; a leftover
		// failure would otherwise decide the next row.
		_host._failDmaAlloc = c._failDma;
		_host._failBufferAlloc = c._failBuffer;
		_host._mapError = c._mapError;
		_host._nextDma = c._nextDma;
		_host._log.clear();
		vf_vma v = vma(c._length, AllFlags, c._pgoff);
		EXPECT_EQ(vf_mmap(&_drv, VF_SKARN_MEM, &v), c._result);
		// Whichever step failed, the earlier ones must be undone: no DMA memory, no descriptor, no
		// private data for a later close and no last handle.
		EXPECT_TRUE(_host._dma.empty());
		EXPECT_EQ(_host._liveBuffers, 0);
		EXPECT_EQ(v.private_data, nullptr);
		uint32_t word = 0;
		EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, word), -EFAULT);
		if (c._mapError != 0) {
			EXPECT_TRUE(_host.logged(VF_LOG_ERR,
				"<varda_fpga_mem> Error: in calling remap_pfn_range: returned -6\n")) << _host.logText();
		}
	}
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

TEST_F(BufferTest, AZeroBusAddressIsNoAddress)
{
	// Makes the next buffer sit at bus address 0. Mapping it works, but its address cannot be told
	// from the answer for no address, so the request is refused.
	_host._nextDma = 0;
	vf_vma v;
	uint32_t word = map(v);
	EXPECT_EQ(request(VF_SKARN_MEM, VF_SKARNMEM_GET_DMA_ADDRESS, word), -EINVAL);
	EXPECT_EQ(word, 0u);
	vf_vma_close(&_drv, v.private_data);
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
}

// ---- Mapping bounds ----

struct BoundCase {
	// One attempt to map a device: the length in bytes, the offset in pages, and the privilege
	// held at the time.
	const char *_label;
	vf_device _dev;
	uint64_t _length;
	uint64_t _pgoff;
	uint32_t _flags;
	bool _admin;
	int _result;
	//! Where the mapping starts when it is made.
	uint64_t _phys;
};

class MappingBoundTest : public CoreTest, public ::testing::WithParamInterface<BoundCase> {
};

TEST_P(MappingBoundTest, EachDeviceMapsOnlyItsRegion)
{
	const BoundCase &c = GetParam();
	probe();
	_host._admin = c._admin;
	// Opening has to succeed in all rows, including the queue of length zero; the bounds are
	// enforced by the mapping call.
	ASSERT_EQ(vf_open(&_drv, c._dev), 0);
	vf_vma v = vma(c._length, c._flags, c._pgoff);
	EXPECT_EQ(vf_mmap(&_drv, c._dev, &v), c._result);
	if (c._result == 0) {
		ASSERT_EQ(_host._maps.size(), 1u);
		EXPECT_EQ(_host._maps[0]._phys, c._phys);
		EXPECT_EQ(_host._maps[0]._size, c._length);
	} else {
		// The result alone is not enough: a refused mapping must not have reached the host at all.
		EXPECT_TRUE(_host._maps.empty());
	}
	EXPECT_EQ(vf_release(&_drv, c._dev), 0);
}

// Not writable now, but with permission to become so later, which is what a shared read-only
// mapping of a file opened for writing carries.
constexpr uint32_t ReadShared = VF_VMA_SHARED | VF_VMA_MAYWRITE;
// Writes to a private mapping go to the process's own copy of the page and do not reach the block,
// so it needs no privilege.
constexpr uint32_t WritePrivate = VF_VMA_WRITE | VF_VMA_MAYWRITE;

// Limits are regions rounded up to pages: 2 x 600 entries of 8 bytes are 9600 bytes, so three
// pages pass and four fail. A region of zero bytes allows not even one page, and an offset is
// refused although the length would fit.
INSTANTIATE_TEST_SUITE_P(Bounds, MappingBoundTest, ::testing::Values(
	BoundCase{"CmdInItsPage", VF_CMD_IN_QUEUE, Page, 0, AllFlags, false, 0, CmdIn},
	BoundCase{"CmdInBeyond", VF_CMD_IN_QUEUE, 2 * Page, 0, AllFlags, false, -EINVAL, 0},
	BoundCase{"CmdInWithAnOffset", VF_CMD_IN_QUEUE, Page, 1, AllFlags, false, -EINVAL, 0},
	BoundCase{"CmdOutItsThreePages", VF_CMD_OUT_QUEUE, 3 * Page, 0, AllFlags, false, 0, CmdOut},
	BoundCase{"CmdOutBeyond", VF_CMD_OUT_QUEUE, 4 * Page, 0, AllFlags, false, -EINVAL, 0},
	BoundCase{"SpawnInItsTwoPages", VF_SPAWN_IN_QUEUE, 2 * Page, 0, AllFlags, false, 0, SpawnIn},
	BoundCase{"SpawnInBeyond", VF_SPAWN_IN_QUEUE, 3 * Page, 0, AllFlags, false, -EINVAL, 0},
	BoundCase{"SpawnOutOfLengthZero", VF_SPAWN_OUT_QUEUE, Page, 0, AllFlags, false, -EINVAL, 0},
	BoundCase{"ResetItsPage", VF_RSTN, Page, 0, AllFlags, false, 0, Rstn},
	BoundCase{"ResetBeyond", VF_RSTN, 2 * Page, 0, AllFlags, false, -EINVAL, 0},
	BoundCase{"BitinfoReadShared", VF_BITINFO, Page, 0, ReadShared, false, 0, FakeHost::BitinfoAddress},
	BoundCase{"BitinfoBeyondItsLength", VF_BITINFO, 2 * Page, 0, ReadShared, false, -EINVAL, 0},
	BoundCase{"BitinfoWithAnOffset", VF_BITINFO, Page, 1, ReadShared, false, -EINVAL, 0},
	BoundCase{"BitinfoWriteSharedUnprivileged", VF_BITINFO, Page, 0, AllFlags, false, -EPERM, 0},
	BoundCase{"BitinfoWriteSharedAsAdmin", VF_BITINFO, Page, 0, AllFlags, true, 0, FakeHost::BitinfoAddress},
	BoundCase{"BitinfoWritePrivate", VF_BITINFO, Page, 0, WritePrivate, false, 0, FakeHost::BitinfoAddress},
	BoundCase{"DevMemItsLength", VF_SKARN_DEV_MEM, DevMemSize, 0, AllFlags, false, 0, DevMem},
	BoundCase{"DevMemBeyond", VF_SKARN_DEV_MEM, DevMemSize + Page, 0, AllFlags, false, -EINVAL, 0}),
	[](const ::testing::TestParamInfo<BoundCase> &info) { return std::string(info.param._label); });

// An unprivileged read-only shared mapping of the block cannot be made
// writable later (mprotect).
TEST_F(CoreTest, ASharedBitinfoMappingStaysReadOnly)
{
	probe();
	vf_vma v = vma(Page, ReadShared);
	EXPECT_EQ(vf_mmap(&_drv, VF_BITINFO, &v), 0);
	// Dropping the permission at mapping time is what closes the way through mprotect, which does
	// not ask the driver again.
	EXPECT_EQ(v.flags & VF_VMA_MAYWRITE, 0u);
	_host._admin = true;
	v = vma(Page, ReadShared);
	EXPECT_EQ(vf_mmap(&_drv, VF_BITINFO, &v), 0);
	EXPECT_NE(v.flags & VF_VMA_MAYWRITE, 0u);
}

// Ranges from the block that cannot be mapped where they begin, or that
// hold System RAM.
TEST_F(CoreTest, RangesFromTheBlockAreChecked)
{
	// The RAM check covers the pages asked for, not the whole region: with RAM in the second page
	// of the command-out queue, two pages are refused and one is mapped. 0x3FFFF000 is the last
	// page below 1 GiB. In the overflow row, entries times accelerators times 8 bytes exceeds 64
	// bits, and the size must not wrap to something small.
	const struct {
		const char *_label;
		BlockBuilder _block;
		//! System RAM besides [0, 1 GiB).
		std::pair<uint64_t, uint64_t> _ram;
		vf_device _dev;
		uint64_t _length;
		int _result;
		uint64_t _phys;
	} cases[] = {
		{"NotPageAligned", testBoard().cmdIn(CmdIn + 0x100, 64), {0, 0}, VF_CMD_IN_QUEUE, Page, -EINVAL, 0},
		{"InRam", testBoard().cmdIn(0x10000, 64), {0, 0}, VF_CMD_IN_QUEUE, Page, -EINVAL, 0},
		{"RamInsideTheMapping", testBoard(), {CmdOut + Page, CmdOut + 2 * Page}, VF_CMD_OUT_QUEUE, 2 * Page, -EINVAL, 0},
		{"RamBeyondTheMapping", testBoard(), {CmdOut + Page, CmdOut + 2 * Page}, VF_CMD_OUT_QUEUE, Page, 0, CmdOut},
		{"ResetInRam", testBoard().managedRstn(0x3FFFF000), {0, 0}, VF_RSTN, Page, -EINVAL, 0},
		// The driver uses the low word of each address.
		{"HighWordIgnored", testBoard().spawnIn(0x1A0020000ULL, 1024), {0, 0}, VF_SPAWN_IN_QUEUE, Page, 0, SpawnIn},
		{"RegionOverflows", testBoard().accCount(0xFFFFFFFF).cmdIn(CmdIn, 0xFFFFFFFF), {0, 0}, VF_CMD_IN_QUEUE, 16 * Page, 0,
			CmdIn},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		FakeHost host;
		// A pair of zeros stands for no extra RAM.
		if (c._ram.second != 0)
			host._ram.push_back(c._ram);
		vf_driver drv;
		vf_init(&drv, &FakeHost::Operations, &host, Page);
		const std::vector<uint8_t> bytes = c._block.bytes();
		host.addRegion(FakeHost::BitinfoAddress, BITINFO_SIZE);
		memcpy(host.memory(FakeHost::BitinfoAddress), bytes.data(), BITINFO_SIZE);
		host._lookups["bitstreaminfo"] = FakeHost::Lookup{0, FakeHost::BitinfoAddress, BITINFO_SIZE};
		ASSERT_EQ(vf_probe(&drv), 0);
		// Unlike the counter, whose address is checked on open, a queue or the reset opens with a
		// bad address and is refused when mapped.
		ASSERT_EQ(vf_open(&drv, c._dev), 0);
		vf_vma v = vma(c._length);
		EXPECT_EQ(vf_mmap(&drv, c._dev, &v), c._result);
		if (c._result == 0) {
			ASSERT_EQ(host._maps.size(), 1u);
			EXPECT_EQ(host._maps[0]._phys, c._phys);
		}
		EXPECT_EQ(vf_release(&drv, c._dev), 0);
		vf_remove(&drv);
		vf_destroy(&drv);
	}
}

// Each open takes the addresses the block holds at that moment.
TEST_F(CoreTest, OpensTakeTheBlockAsItIsThen)
{
	probe();
	_host._admin = true;
	// A first open and close with the old address, so that a driver that kept it from then on
	// would fail below.
	ASSERT_EQ(vf_open(&_drv, VF_RSTN), 0);
	EXPECT_EQ(vf_release(&_drv, VF_RSTN), 0);
	const uint32_t moved = static_cast<uint32_t>(Rstn + 16 * Page);
	// The reset address sits in words 19 and 20; its low word starts at byte 76, and replacing
	// those 4 bytes moves the region.
	int64_t position = 19 * 4;
	ASSERT_EQ(vf_write(&_drv, VF_BITINFO, &moved, sizeof(moved), &position), 4);
	ASSERT_EQ(vf_open(&_drv, VF_RSTN), 0);
	vf_vma v = vma(Page);
	EXPECT_EQ(vf_mmap(&_drv, VF_RSTN, &v), 0);
	ASSERT_EQ(_host._maps.size(), 1u);
	EXPECT_EQ(_host._maps[0]._phys, moved);
	EXPECT_EQ(vf_release(&_drv, VF_RSTN), 0);
}

TEST_F(CoreTest, MappingMessagesNameTheDeviceAndTheRange)
{
	probe();
	ASSERT_EQ(vf_open(&_drv, VF_CMD_OUT_QUEUE), 0);
	// Shorter than the queue's three pages, to show that the message gives the size asked for,
	// 8192, and not the size of the region.
	vf_vma v = vma(2 * Page);
	ASSERT_EQ(vf_mmap(&_drv, VF_CMD_OUT_QUEUE, &v), 0);
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> mmap 'cmd_out_queue': addr 0xa0010000, size 8192\n"))
		<< _host.logText();
	// The message for bitinfo has no device name in it, unlike the one for the queues.
	v = vma(Page, ReadShared);
	ASSERT_EQ(vf_mmap(&_drv, VF_BITINFO, &v), 0);
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> mmap: addr 0xb0000000, size 4096\n")) << _host.logText();
	EXPECT_EQ(vf_release(&_drv, VF_CMD_OUT_QUEUE), 0);
}

// ---- Probe and remove ----

TEST_F(CoreTest, ProbeCreatesEveryGroupInOrder)
{
	// Calls describe() and vf_probe itself, because the probe() helper clears the log that is
	// checked here.
	describe(testBoard());
	ASSERT_EQ(vf_probe(&_drv), 0);
	EXPECT_EQ(_host._groupCalls,
		(std::vector<std::string>{"+skarn", "+mem", "+dev_mem", "+bitinfo", "+hwcounter", "+hwruntime"}));
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> Module probe\n"));
	EXPECT_EQ(_host._log.size(), 1u) << _host.logText();
	EXPECT_EQ(_drv.bitinfo, _host.memory(FakeHost::BitinfoAddress));

	_host._groupCalls.clear();
	vf_remove(&_drv);
	// Exactly the reverse of the creation order, so nothing is removed while something created
	// after it still exists.
	EXPECT_EQ(_host._groupCalls,
		(std::vector<std::string>{"-hwruntime", "-hwcounter", "-bitinfo", "-dev_mem", "-mem", "-skarn"}));
	EXPECT_TRUE(_host._groups.empty());
	EXPECT_EQ(_host._liveIoMaps, 0);
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> Module remove\n"));
}

TEST_F(CoreTest, ProbeLookupsDecideWhichFilesExist)
{
	// Three ways to be without a block: absent from the device tree, which probe tolerates with
	// messages; present but unreadable, which fails probe and undoes the groups; and not mappable,
	// which probe accepts silently. In none of them is the bitinfo group created.
	const struct {
		const char *_label;
		int _bitinfoError;
		bool _failIoMap;
		bool _devMem;
		int _result;
		std::vector<std::string> _groups;
		std::vector<std::pair<vf_log_level, std::string>> _log;
	} cases[] = {
		{"NoBlockNoDeviceMemory", -ENOENT, false, false, 0, {"+skarn", "+mem", "+hwcounter", "+hwruntime"},
			{{VF_LOG_WARN, "<varda_fpga> Could not read address of 'devMem'\n"},
				{VF_LOG_WARN, "<varda_fpga> Could not map device address space\n"},
				{VF_LOG_ERR, "<varda_fpga> Bitstream information BRAM not available\n"}}},
		{"BlockUnreadable", -EINVAL, false, true, -EINVAL,
			{"+skarn", "+mem", "+dev_mem", "+hwcounter", "+hwruntime", "-hwruntime", "-hwcounter", "-dev_mem", "-mem",
				"-skarn"},
			{{VF_LOG_ERR, "<varda_fpga> Could not read bitstream information BRAM address\n"},
				{VF_LOG_ERR, "<varda_fpga> Error mapping bitstream info BRAM IO\n"}}},
		{"BlockNotMapped", 0, true, true, 0, {"+skarn", "+mem", "+dev_mem", "+hwcounter", "+hwruntime"}, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		FakeHost host;
		vf_driver drv;
		vf_init(&drv, &FakeHost::Operations, &host, Page);
		host.addRegion(FakeHost::BitinfoAddress, BITINFO_SIZE);
		host._lookups["bitstreaminfo"] = FakeHost::Lookup{c._bitinfoError, FakeHost::BitinfoAddress, BITINFO_SIZE};
		// An absent entry is modelled by having no lookup at all, not by one that carries the
		// error.
		if (c._bitinfoError == -ENOENT)
			host._lookups.erase("bitstreaminfo");
		if (c._devMem)
			host._lookups["devMem"] = FakeHost::Lookup{0, DevMem, DevMemSize};
		host._failIoMap = c._failIoMap;
		EXPECT_EQ(vf_probe(&drv), c._result);
		EXPECT_EQ(host._groupCalls, c._groups);
		for (const auto &line : c._log)
			EXPECT_TRUE(host.logged(line.first, line.second)) << line.second << " in " << host.logText();
		// The extra 1 is the line probe logs first, so a message that no row lists makes the test
		// fail.
		EXPECT_EQ(host._log.size(), 1 + c._log.size()) << host.logText();
		EXPECT_EQ(drv.bitinfo, nullptr);
		EXPECT_EQ(host._liveIoMaps, 0);
		// A failed probe has already undone its own steps; remove is for one that succeeded.
		if (c._result == 0)
			vf_remove(&drv);
		EXPECT_TRUE(host._groups.empty());
		vf_destroy(&drv);
	}
}

// Every step runs whatever the others did; a failed probe then undoes the
// steps that succeeded, in reverse order, so that no device file outlives it.
class ProbeFailureTest : public CoreTest, public ::testing::WithParamInterface<vf_group> {
};

TEST_P(ProbeFailureTest, NoStepOutlivesAFailedProbe)
{
	const vf_group failing = GetParam();
	describe(testBoard());
	// Makes the creation of this one group fail, while the other steps meet no error of their own.
	_host._failGroups.insert(failing);
	EXPECT_EQ(vf_probe(&_drv), -ENOMEM);
	EXPECT_TRUE(_host._groups.empty());
	EXPECT_EQ(_host._liveIoMaps, 0);
	EXPECT_EQ(_drv.bitinfo, nullptr);

	std::vector<std::string> added, removed;
	for (const std::string &call : _host._groupCalls) {
		// The host logs the attempt even for the group that fails, so that one is left out to
		// obtain the groups really created.
		if (call[0] == '+' && call.substr(1) != FakeHost::groupName(failing))
			added.push_back(call.substr(1));
		if (call[0] == '-')
			removed.push_back(call.substr(1));
	}
	// Every step was tried: the device memory only after its region's step
	// succeeded.
	std::vector<std::string> expected;
	for (const char *group : {"skarn", "mem", "dev_mem", "bitinfo", "hwcounter", "hwruntime"}) {
		// The device memory group is made in the same step as the buffer group and after it, so it
		// is not tried when that one fails.
		if (group != std::string(FakeHost::groupName(failing)) && !(failing == VF_GROUP_MEM && group == std::string("dev_mem")))
			expected.push_back(group);
	}
	EXPECT_EQ(added, expected);
	// A failed device memory undoes its whole step.
	if (failing == VF_GROUP_DEV_MEM)
		expected.erase(std::find(expected.begin(), expected.end(), "mem"));
	// Removals are turned round for comparison with the creation order. If the device memory
	// fails, they run mem, hwruntime, hwcounter, bitinfo, skarn; reversed, mem comes last and is
	// popped, which leaves skarn, bitinfo, hwcounter, hwruntime.
	std::reverse(removed.begin(), removed.end());
	if (failing == VF_GROUP_DEV_MEM) {
		// The step's own undo comes first; the rest follow in reverse.
		ASSERT_FALSE(removed.empty());
		EXPECT_EQ(removed.back(), "mem");
		removed.pop_back();
	}
	EXPECT_EQ(removed, expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, ProbeFailureTest,
	::testing::Values(VF_GROUP_SKARN, VF_GROUP_MEM, VF_GROUP_DEV_MEM, VF_GROUP_BITINFO, VF_GROUP_HWCOUNTER,
		VF_GROUP_HWRUNTIME),
	[](const ::testing::TestParamInfo<vf_group> &info) { return std::string(FakeHost::groupName(info.param)); });

TEST_F(CoreTest, RemoveWithDevicesStillOpenSaysSoAndDestroysThem)
{
	probe();
	ASSERT_EQ(vf_open(&_drv, VF_CMD_IN_QUEUE), 0);
	ASSERT_EQ(vf_open(&_drv, VF_BITINFO), 0);
	ASSERT_EQ(vf_open(&_drv, VF_SKARN_MEM), 0);
	vf_vma v = vma(Page);
	ASSERT_EQ(vf_mmap(&_drv, VF_SKARN_MEM, &v), 0);
	// With its mapping closed, the buffer is held by the registry alone, so remove is what has to
	// free it.
	vf_vma_close(&_drv, v.private_data);
	_host._log.clear();
	vf_remove(&_drv);
	EXPECT_EQ(_host._log.front()._text, "<varda_fpga> Module remove\n");
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> exit: Device 'cmd_in_queue' opens counter is not zero\n"));
	EXPECT_TRUE(_host.logged(VF_LOG_INFO, "<varda_fpga> exit: Device 'bitinfo' opens counter is not zero\n"));
	// An open buffer device is logged as an error, while the queue and bitinfo get an
	// informational line.
	EXPECT_TRUE(_host.logged(VF_LOG_ERR, "<varda_fpga> exit: Device 'skarn_mem' opens counter is not zero\n"));
	// The remove line and one for each of the three open devices; devices with a count of zero are
	// not mentioned.
	EXPECT_EQ(_host._log.size(), 4u) << _host.logText();
	EXPECT_TRUE(_host._groups.empty());
	EXPECT_EQ(_host._liveBuffers, 0) << "the holder's buffers outlived remove";
	EXPECT_EQ(_host._liveIoMaps, 0);
}

} // namespace
