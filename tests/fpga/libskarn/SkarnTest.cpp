// libskarn on the simulated board: DMA buffers, copies, reference counting
// and the counter device.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "BlockBuilder.hpp"
#include "SimulatedBoard.hpp"
#include "SimulatedFpga.hpp"
#include "StderrWrites.hpp"
#include "device-calls.h"
#include "device-files.h"
#include "libskarn.h"
#include "skarn-copy.hpp"

using fpga_test::StderrWrites;
using simboard::Board;
using simboard::BoardGuard;
using simboard::Fault;
using simboard::Operation;

namespace {

// Put in the block by SetUp and expected back from skarnGetInstrumentationTimerAddr, so the
// address is seen to come from the board and not from the library.
constexpr uint64_t CounterAddress = 0xA0050000;

// Gives each test a fresh board with one accelerator and a counter. Tests start with libskarn
// closed and must close what they open, since TearDown checks the board for leftovers.
class SkarnTest : public ::testing::Test {
protected:
	// Declared before _fpga, so it is destroyed after it.
	BoardGuard _guard;
	std::shared_ptr<simboard::SimulatedFpga> _fpga;

	void SetUp() override
	{
		_fpga = simboard::attachBitinfo(fpga_test::BlockBuilder().accCount(1).hwcounter(CounterAddress).bytes());
		// A fatal failure here makes gtest skip the test's body, while TearDown still runs.
		ASSERT_EQ(_fpga->probeResult(), 0);
	}

	void TearDown() override
	{
		// The fixture's own reference goes first: the check after it is for a board that no test
		// object holds any more.
		_fpga.reset();
		EXPECT_TRUE(_guard.nothingLeft()) << "something is left open, mapped or allocated";
	}

	// Tests compare this with a count taken at their start, so they depend on the difference and
	// not on an absolute number.
	size_t descriptors() const { return Board::get().openDescriptors(); }
};

// Counts the accesses of the copy to the buffer's side.
struct CountingAccess {
	// Loads and stores add to the same two counters, so a test uses one object for each direction
	// to tell them apart.
	unsigned _bytes = 0, _words = 0;
	void storeByte(uint8_t *to, uint8_t value)
	{
		++_bytes;
		*to = value;
	}
	uint8_t loadByte(const uint8_t *from)
	{
		++_bytes;
		return *from;
	}
	void storeWord(uint8_t *to, uint64_t value)
	{
		// Only the buffer's address is checked: the program's side may have any alignment, which
		// is why the word moves with memcpy.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(to) % 8, 0u) << "a word access off the buffer's alignment";
		++_words;
		memcpy(to, &value, sizeof(value));
	}
	uint64_t loadWord(const uint8_t *from)
	{
		// EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
		// in a function that returns one.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(from) % 8, 0u) << "a word access off the buffer's alignment";
		++_words;
		uint64_t value;
		memcpy(&value, from, sizeof(value));
		return value;
	}
};

// One copy and the accesses it should take. The offset counts from an 8-byte aligned buffer, so it
// alone decides where whole words can start.
struct CopyCase {
	const char *_label;
	size_t _offset, _length;
	unsigned _bytes, _words;
};

// HeadWordsAndTail, traced: offset 3 and length 20 cover bytes 3 to 22. Bytes 3 to 7 are a head of
// 5, bytes 8 to 15 one word, bytes 16 to 22 a tail of 7, so 12 byte accesses and 1 word access.
// ThreeBytesAtOffsetOne ends before the first boundary at 8 and has no word at all.
const CopyCase copyCases[] = {
	{"ThreeBytesAtOffsetOne", 1, 3, 3, 0},
	{"AlignedMultipleOfEight", 0, 64, 0, 8},
	{"AlignedWordAtOffsetEight", 8, 8, 0, 1},
	{"HeadWordsAndTail", 3, 20, 12, 1},
	{"AlignedShortTail", 8, 7, 7, 0},
	{"Nothing", 5, 0, 0, 0},
};

class SkarnCopyTest : public SkarnTest, public ::testing::WithParamInterface<CopyCase> {};

// Runs each case twice: first through the copy templates with counting accessors, which shows how
// the bytes move, then through skarnMemcpy, which shows that the public call moves the right bytes
// and leaves its surroundings alone.
TEST_P(SkarnCopyTest, CopiesExactlyTheBytesAlignedOnTheBufferSide)
{
	const CopyCase &c = GetParam();
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	void *address;
	skarn_buf_handle handle;
	constexpr size_t Size = 128;
	ASSERT_EQ(skarnAllocateHost(0, &address, &handle, Size), SKARN_SUCCESS);
	uint8_t *buffer = static_cast<uint8_t *>(address);
	// The expected counts hold only for an aligned start; with another one the heads and tails
	// would have other lengths.
	ASSERT_EQ(reinterpret_cast<uintptr_t>(buffer) % 8, 0u);

	// The algorithm, counted.
	// One byte more than copied, so that even an empty copy has a place.
	std::vector<uint8_t> source(c._length + 1), back(c._length + 1, 0);
	// The longest case has 64 bytes, so the values run from 1 to 64 and cannot be mistaken for the
	// fillers 0, 0x55 and 0xAA.
	for (size_t i = 0; i < c._length; ++i)
		source[i] = static_cast<uint8_t>(i + 1);
	memset(buffer, 0xAA, Size);
	CountingAccess in, out;
	skarn::copyToBuffer(buffer + c._offset, source.data(), c._length, in);
	skarn::copyFromBuffer(back.data(), buffer + c._offset, c._length, out);
	EXPECT_EQ(in._bytes, c._bytes);
	EXPECT_EQ(in._words, c._words);
	EXPECT_EQ(out._bytes, c._bytes);
	EXPECT_EQ(out._words, c._words);
	// Compares the copied length only; the spare byte at the end is no part of the copy.
	EXPECT_TRUE(std::equal(source.begin(), source.begin() + c._length, back.begin()));

	// The library's copy: those bytes, no other.
	memset(buffer, 0xAA, Size);
	// The buffer was filled again just before, as the counted copy had already left the same bytes
	// there and would hide a library copy that did nothing.
	ASSERT_EQ(skarnMemcpy(source.data(), handle, c._length, c._offset, SKARN_TO_DEVICE), SKARN_SUCCESS);
	for (size_t i = 0; i < Size; ++i) {
		// For offset 3 and length 20 this is true for i from 3 to 22; the index i - offset is
		// taken only then, so it never wraps below zero.
		const bool inside = i >= c._offset && i < c._offset + c._length;
		ASSERT_EQ(buffer[i], inside ? source[i - c._offset] : 0xAA) << "byte " << i;
	}
	// One guard byte before and one after the destination show a copy that writes too far on
	// either side. Starting at the second byte also gives the program's side an odd address.
	std::vector<uint8_t> read(c._length + 2, 0x55);
	ASSERT_EQ(skarnMemcpy(read.data() + 1, handle, c._length, c._offset, SKARN_FROM_DEVICE), SKARN_SUCCESS);
	EXPECT_EQ(read.front(), 0x55);
	EXPECT_EQ(read.back(), 0x55);
	EXPECT_TRUE(std::equal(source.begin(), source.begin() + c._length, read.begin() + 1));

	EXPECT_EQ(skarnFree(handle), SKARN_SUCCESS);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Copies, SkarnCopyTest, ::testing::ValuesIn(copyCases),
	[](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param._label); });

TEST_F(SkarnTest, CopyDirectionsAndNullArguments)
{
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	skarn_buf_handle handle;
	ASSERT_EQ(skarnAllocate(0, &handle, 64), SKARN_SUCCESS);
	uint64_t word = 0x1122334455667788;
	EXPECT_EQ(skarnMemcpy(&word, handle, 8, 0, SKARN_DEVICE_TO_DEVICE), SKARN_ENOSYS);
	// 7 is outside the known directions and is refused as an invalid argument, whereas device to
	// device is a known direction that answers as not implemented.
	EXPECT_EQ(skarnMemcpy(&word, handle, 8, 0, static_cast<skarn_dir>(7)), SKARN_EINVAL);
	EXPECT_EQ(skarnMemcpy(nullptr, handle, 8, 0, SKARN_TO_DEVICE), SKARN_EINVAL);
	EXPECT_EQ(skarnMemcpy(&word, nullptr, 8, 0, SKARN_TO_DEVICE), SKARN_EINVAL);
	// Starts at a value other than 0, so that the 0 expected below must have been written by the
	// call.
	skarn_transfer_handle transfer = 99;
	// The copy goes to offset 8, which the check through the board's memory below relies on.
	EXPECT_EQ(skarnMemcpyAsync(&word, handle, 8, 8, SKARN_TO_DEVICE, &transfer), SKARN_SUCCESS);
	EXPECT_EQ(transfer, 0u);
	// Testing and then waiting on the same handle both succeed: neither uses it up.
	EXPECT_EQ(skarnTestTransfer(&transfer), SKARN_SUCCESS);
	EXPECT_EQ(skarnWaitTransfer(&transfer), SKARN_SUCCESS);

	// The DMA address is where the board sees the bytes.
	unsigned long bus = 0;
	ASSERT_EQ(skarnGetDeviceAddress(handle, &bus), SKARN_SUCCESS);
	// 16 bytes from the buffer's start take in the word at bytes 8 to 15.
	const uint8_t *seen = _fpga->dmaMemory(static_cast<uint32_t>(bus), 16);
	ASSERT_NE(seen, nullptr);
	EXPECT_EQ(memcmp(seen + 8, &word, 8), 0);
	EXPECT_EQ(skarnGetDeviceAddress(nullptr, &bus), SKARN_EINVAL);

	EXPECT_EQ(skarnFree(handle), SKARN_SUCCESS);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
}

// Follows the reference count through the board's open descriptors: the count of inits goes 1, 2,
// 1, 0, while the descriptor is opened at the first step and closed at the last.
TEST_F(SkarnTest, SecondInitSharesTheDeviceAndOnlyTheLastFiniClosesIt)
{
	const size_t before = descriptors();
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before + 1);
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before + 1) << "the second init reopened the device";
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before + 1) << "the first fini closed the device";
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before);
	// One fini too many changes nothing, and a later init opens again.
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	// Had the extra fini taken the count below zero, this init would not bring it to one and the
	// device would stay closed.
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before + 1);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	EXPECT_EQ(descriptors(), before);
}

// An error of the open call for one device file, and the status the library should turn it into.
struct OpenErrorCase {
	const char *_label;
	const char *_path;
	int _error;
	skarn_status _status;
};

// ENOENT and EACCES keep a status of their own; other errors become SKARN_ERROR, for which EBUSY
// and EIO stand here.
const OpenErrorCase openErrorCases[] = {
	{"MemoryNoSuchFile", VARDA_FPGA_SKARN_MEM_FILE, ENOENT, SKARN_ENOENT},
	{"MemoryPermission", VARDA_FPGA_SKARN_MEM_FILE, EACCES, SKARN_EACCES},
	{"MemoryOther", VARDA_FPGA_SKARN_MEM_FILE, EBUSY, SKARN_ERROR},
	{"CounterNoSuchFile", VARDA_FPGA_HWCOUNTER_FILE, ENOENT, SKARN_ENOENT},
	{"CounterPermission", VARDA_FPGA_HWCOUNTER_FILE, EACCES, SKARN_EACCES},
	{"CounterOther", VARDA_FPGA_HWCOUNTER_FILE, EIO, SKARN_ERROR},
};

class SkarnOpenErrorTest : public SkarnTest, public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(SkarnOpenErrorTest, AnswersTheErrorAndALaterCallTriesAgain)
{
	const OpenErrorCase &c = GetParam();
	// The path picks the pair of calls under test: the memory file belongs to skarnInit and
	// skarnFini, the counter file to the instrumentation calls.
	const bool memory = strcmp(c._path, VARDA_FPGA_SKARN_MEM_FILE) == 0;
	auto open = [&] { return memory ? skarnInit() : skarnInitHWInstrumentation(); };
	// The fault hits the first open of that path after this line and no later one, so the second
	// attempt needs no clean-up to succeed.
	Board::get().plan(Fault{Operation::Open, c._path, 1, c._error});
	const size_t before = descriptors();
	EXPECT_EQ(open(), c._status);
	EXPECT_EQ(descriptors(), before);
	// This query tells about the counter only, so the memory cases skip it.
	if (!memory) {
		EXPECT_FALSE(skarnInstrumentationEnabled());
	}
	ASSERT_EQ(open(), SKARN_SUCCESS) << "the failed open was counted";
	EXPECT_EQ(descriptors(), before + 1);
	if (memory) {
		EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	} else {
		EXPECT_EQ(skarnFiniHWInstrumentation(), SKARN_SUCCESS);
	}
	EXPECT_EQ(descriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Opens, SkarnOpenErrorTest, ::testing::ValuesIn(openErrorCases),
	[](const ::testing::TestParamInfo<OpenErrorCase> &info) { return std::string(info.param._label); });

// Takes the counter through closed, open, failing and closed again, checking time, address and
// enabled state in each.
TEST_F(SkarnTest, DeviceTimeOnlyWhileTheCounterIsOpen)
{
	uint64_t time = 0;
	EXPECT_EQ(skarnGetDeviceTime(0, &time), SKARN_ENOENT);
	EXPECT_FALSE(skarnInstrumentationEnabled());
	EXPECT_EQ(skarnGetInstrumentationTimerAddr(0), 0u);

	ASSERT_EQ(skarnInitHWInstrumentation(), SKARN_SUCCESS);
	EXPECT_TRUE(skarnInstrumentationEnabled());
	// Unlike skarnInit, these opens are not counted: the single fini below closes the counter even
	// after two inits.
	ASSERT_EQ(skarnInitHWInstrumentation(), SKARN_SUCCESS) << "a second open of the counter";
	// The value is 1280 in the high 32 bits and 0 in the low ones, so an answer that lost the high
	// half would fall below it. The comparison is "at least" because the counter goes on running.
	_fpga->setCounter(uint64_t(5) << 40);
	ASSERT_EQ(skarnGetDeviceTime(0, &time), SKARN_SUCCESS);
	EXPECT_GE(time, uint64_t(5) << 40);
	EXPECT_EQ(skarnGetDeviceTime(0, nullptr), SKARN_EINVAL);
	EXPECT_EQ(skarnGetInstrumentationTimerAddr(0), CounterAddress);

	// A failing read of an open counter answers SKARN_ERROR, which callers can tell from the
	// SKARN_ENOENT of a closed one.
	Board::get().plan(Fault{Operation::Read, VARDA_FPGA_HWCOUNTER_FILE, 1, EIO});
	EXPECT_EQ(skarnGetDeviceTime(0, &time), SKARN_ERROR);
	{
		StderrWrites writes;
		Board::get().plan(Fault{Operation::Ioctl, VARDA_FPGA_HWCOUNTER_FILE, 1, EIO});
		// This call returns an address and no status, so 0 means failure and the reason goes to
		// stderr.
		EXPECT_EQ(skarnGetInstrumentationTimerAddr(0), 0u);
		EXPECT_EQ(writes.text(), std::string("Could not get instrumentation address: ") + strerror(EIO) + "\n");
	}

	EXPECT_EQ(skarnFiniHWInstrumentation(), SKARN_SUCCESS);
	EXPECT_EQ(skarnGetDeviceTime(0, &time), SKARN_ENOENT);
	EXPECT_FALSE(skarnInstrumentationEnabled());
	// Closing a counter that is already closed succeeds.
	EXPECT_EQ(skarnFiniHWInstrumentation(), SKARN_SUCCESS);
}

// No skarnInit here: these answers and refusals do not need the open device.
TEST_F(SkarnTest, QueriesAndNullHandles)
{
	int devices = 0;
	EXPECT_EQ(skarnGetNumDevices(&devices), SKARN_SUCCESS);
	EXPECT_EQ(devices, 1);
	EXPECT_EQ(skarnGetNumDevices(nullptr), SKARN_EINVAL);
	const uint32_t sizes[] = {1, 2};
	EXPECT_EQ(skarnSetMemorySizes(sizes), SKARN_SUCCESS);
	EXPECT_EQ(skarnSetMemorySize(0, 5), SKARN_SUCCESS);
	EXPECT_EQ(skarnFree(nullptr), SKARN_EINVAL);
	void *address;
	EXPECT_EQ(skarnAllocateHost(0, &address, nullptr, 8), SKARN_EINVAL);
	skarn_buf_handle handle;
	EXPECT_EQ(skarnAllocateHost(0, nullptr, &handle, 8), SKARN_EINVAL);
}

TEST_F(SkarnTest, FreeReleasesThenUnmapsTheReturnedSize)
{
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	// Taken after the init, so that only the buffer's own mapping is counted.
	const size_t mappings = Board::get().liveMappings();
	void *address;
	skarn_buf_handle handle;
	// Not a whole page: the driver answers the page-rounded size it made.
	ASSERT_EQ(skarnAllocateHost(0, &address, &handle, 100), SKARN_SUCCESS);
	EXPECT_EQ(Board::get().liveMappings(), mappings + 1);
	EXPECT_EQ(_fpga->liveDmaBuffers(), 1u);
	// skarnFree is given no size. It has to unmap what the driver's release answers, one whole
	// page for the 100 bytes asked, and the two counts show that both steps took place.
	EXPECT_EQ(skarnFree(handle), SKARN_SUCCESS);
	EXPECT_EQ(Board::get().liveMappings(), mappings);
	EXPECT_EQ(_fpga->liveDmaBuffers(), 0u);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
}

// Fails each of the two steps of skarnFree in turn. The test then unmaps the buffer by hand,
// because the library has given up the handle and cannot be asked again.
TEST_F(SkarnTest, FailedReleaseAndUnmapAreReportedAndTheHandleFreed)
{
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	// A whole page, so the length given to fpgaDeviceMunmap below is exactly the length mapped.
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	void *address;
	skarn_buf_handle handle;
	{
		ASSERT_EQ(skarnAllocateHost(0, &address, &handle, page), SKARN_SUCCESS);
		StderrWrites writes;
		// Planned after the allocation, which makes ioctl calls of its own and would otherwise
		// take the fault.
		Board::get().plan(Fault{Operation::Ioctl, VARDA_FPGA_SKARN_MEM_FILE, 1, EINVAL});
		EXPECT_EQ(skarnFree(handle), SKARN_ERROR);
		EXPECT_EQ(writes.text(), std::string("Could not release pinned buffer: ") + strerror(EINVAL) + "\n");
		// The buffer is still the driver's: release it as the library would have.
		EXPECT_EQ(fpgaDeviceMunmap(address, page), 0);
	}
	{
		ASSERT_EQ(skarnAllocateHost(0, &address, &handle, page), SKARN_SUCCESS);
		StderrWrites writes;
		// Here the release goes through and only the unmapping fails, so the buffer disappears
		// once the test unmaps it.
		Board::get().plan(Fault{Operation::Munmap, VARDA_FPGA_SKARN_MEM_FILE, 1, EINVAL});
		EXPECT_EQ(skarnFree(handle), SKARN_ERROR);
		EXPECT_EQ(writes.text(), std::string("Failed to unmap pinned buffer: ") + strerror(EINVAL) + "\n");
		EXPECT_EQ(fpgaDeviceMunmap(address, page), 0);
	}
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	// The buffer of the first block was never released; it goes when skarnFini closes the device.
	EXPECT_EQ(_fpga->liveDmaBuffers(), 0u);
}

// One failing step of skarnAllocateHost, with the status, the stderr text and the buffer it
// leaves. A null message means that nothing is printed.
struct AllocationFailureCase {
	const char *_label;
	Fault _fault;
	skarn_status _status;
	const char *_message;
	//! Without its handle the buffer cannot be released: the driver drops
	//! it when the device closes.
	bool _bufferUntilClose;
};

// The allocation makes two ioctl calls, so the call number selects the step: 1 asks for the kernel
// handle, 2 for the DMA address. When the second fails the handle is already known, and the buffer
// can be given back at once.
const AllocationFailureCase allocationFailures[] = {
	{"Mapping", {Operation::Mmap, VARDA_FPGA_SKARN_MEM_FILE, 1, ENOMEM}, SKARN_ENOMEM, nullptr, false},
	{"KernelHandle", {Operation::Ioctl, VARDA_FPGA_SKARN_MEM_FILE, 1, EFAULT}, SKARN_ERROR,
		"Error allocating pinned memory", true},
	{"DmaAddress", {Operation::Ioctl, VARDA_FPGA_SKARN_MEM_FILE, 2, EINVAL}, SKARN_ERROR, "Error getting DMA address",
		false},
	{"HandleMemory", {Operation::Allocate, "", 1, ENOMEM}, SKARN_ENOMEM, nullptr, false},
};

class SkarnAllocationFailureTest : public SkarnTest, public ::testing::WithParamInterface<AllocationFailureCase> {};

TEST_P(SkarnAllocationFailureTest, LeavesNothingMappedAndBothOutputsNull)
{
	const AllocationFailureCase &c = GetParam();
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	const size_t mappings = Board::get().liveMappings();
	// Both outputs start as their own addresses, which are not null, so finding null later proves
	// that the failed call wrote them.
	void *address = &address;
	skarn_buf_handle handle = &handle;
	{
		StderrWrites writes;
		Board::get().plan(c._fault);
		EXPECT_EQ(skarnAllocateHost(0, &address, &handle, 4096), c._status);
		const std::string expected =
			c._message == nullptr ? std::string() : std::string(c._message) + ": " + strerror(c._fault._error) + "\n";
		// Compared even when no message is expected, so a stray line on stderr fails the case too.
		EXPECT_EQ(writes.text(), expected);
	}
	EXPECT_EQ(address, nullptr);
	EXPECT_EQ(handle, nullptr);
	EXPECT_EQ(Board::get().liveMappings(), mappings);
	// Only the KernelHandle case leaves a buffer here; its mapping is gone all the same.
	EXPECT_EQ(_fpga->liveDmaBuffers(), c._bufferUntilClose ? 1u : 0u);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
	EXPECT_EQ(_fpga->liveDmaBuffers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Allocations, SkarnAllocationFailureTest, ::testing::ValuesIn(allocationFailures),
	[](const ::testing::TestParamInfo<AllocationFailureCase> &info) { return std::string(info.param._label); });

TEST_F(SkarnTest, RefusesWhatTheReleaseCouldNotReport)
{
	ASSERT_EQ(skarnInit(), SKARN_SUCCESS);
	skarn_buf_handle handle = &handle;
	// 2 GiB would be released as a size the release answer cannot carry.
	EXPECT_EQ(skarnAllocate(0, &handle, size_t(INT_MAX) + 1), SKARN_EINVAL);
	// The handle started as its own address, so the refusal has set it to null.
	EXPECT_EQ(handle, nullptr);
	// Below it, the DMA cap answers.
	_fpga->setDmaLimit(1 << 20);
	// 2 MiB against a cap of 1 MiB: the size is valid, so the answer is lack of memory and not an
	// invalid argument.
	EXPECT_EQ(skarnAllocate(0, &handle, 2 << 20), SKARN_ENOMEM);
	EXPECT_EQ(skarnFini(), SKARN_SUCCESS);
}

} // namespace
