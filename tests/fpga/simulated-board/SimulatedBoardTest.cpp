// The simulated board's frame: device files, descriptors, errors, counts,
// mappings, the fault plan and board files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "SimulatedFpga.hpp"
#include "BlockBuilder.hpp"
#include "BoardFile.hpp"
#include "SimulatedBoard.hpp"
#include "device-calls.h"
#include "device-files.h"

using namespace simboard;

namespace {

const char *const devicePath = "/dev/varda_fpga/test";
const char *const otherPath = "/dev/varda_fpga/other";

// A device whose handlers count their calls and answer what the test sets.
class ScriptedDevice : public Device {
public:
	int _opens = 0, _releases = 0, _reads = 0, _ioctls = 0, _mmaps = 0, _unmaps = 0;
	int _openAnswer = 0;
	// The handlers touch no buffer, so this answer only claims that one byte was read.
	ssize_t _readAnswer = 1;
	long _ioctlAnswer = 0;
	int _mmapAnswer = 0;
	// Every mapping of the device shows this one memory, two pages where a page is 4096 bytes.
	std::shared_ptr<SimulatedMemory> _memory = std::make_shared<SimulatedMemory>(2 * 4096);

	int open(OpenFile &) override
	{
		++_opens;
		return _openAnswer;
	}
	void release(OpenFile &) override { ++_releases; }
	ssize_t read(OpenFile &, void *, size_t) override
	{
		++_reads;
		return _readAnswer;
	}
	long ioctl(OpenFile &, unsigned long, void *) override
	{
		++_ioctls;
		return _ioctlAnswer;
	}
	int mmap(OpenFile &, Mapping &mapping) override
	{
		++_mmaps;
		// Set even when the answer is an error: the board must go by the answer and make no
		// mapping.
		mapping._memory = _memory;
		return _mmapAnswer;
	}
	void unmapped(OpenFile &, const Mapping &) override { ++_unmaps; }
};

// The guard comes first, so it empties the board and takes its base counts before SetUp attaches
// the devices. Being destroyed last, it also drops the board's own references to them.
class SimulatedBoardTest : public ::testing::Test {
protected:
	BoardGuard _guard;
	std::shared_ptr<ScriptedDevice> _device = std::make_shared<ScriptedDevice>();
	std::shared_ptr<ScriptedDevice> _other = std::make_shared<ScriptedDevice>();

	void SetUp() override
	{
		Board::get().attach(devicePath, _device);
		Board::get().attach(otherPath, _other);
	}
};

// /dev/null and / exist on the machine, so ENOENT for them shows that the call stayed inside the
// board. The bitinfo file is missing too, as the fixture attaches only its own two devices.
TEST_F(SimulatedBoardTest, PathsWithoutADeviceDoNotExist)
{
	for (const char *path : {"/dev/varda_fpga/nothing", "/dev/null", "/", VARDA_FPGA_BITINFO_FILE}) {
		errno = 0;
		EXPECT_EQ(fpgaDeviceOpen(path, O_RDONLY, 0), -1) << path;
		EXPECT_EQ(errno, ENOENT) << path;
	}
	Board::get().detach(devicePath);
	EXPECT_EQ(fpgaDeviceOpen(devicePath, O_RDONLY, 0), -1);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_TRUE(_guard.nothingLeft());
}

// Closes the first descriptor before opening a third: an allocator that took the lowest free
// number, as the kernel does, would hand the first one out again.
TEST_F(SimulatedBoardTest, DescriptorsAreFarAboveRealOnesAndNeverReused)
{
	const int first = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	const int second = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	ASSERT_GE(first, Board::FirstDescriptor);
	ASSERT_GE(second, Board::FirstDescriptor);
	EXPECT_NE(first, second);
	EXPECT_EQ(Board::get().openDescriptors(), 2u);
	EXPECT_EQ(fpgaDeviceClose(first), 0);
	const int third = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	EXPECT_NE(third, first);

	char byte;
	unsigned word;
	errno = 0;
	// The device would answer this read with 1, so the failure has to come from the descriptor
	// lookup. The same holds for the ioctl below, which would answer 0.
	EXPECT_EQ(fpgaDeviceRead(first, &byte, 1), -1);
	EXPECT_EQ(errno, EBADF);
	errno = 0;
	EXPECT_EQ(fpgaDeviceIoctl(first, 1, &word), -1);
	EXPECT_EQ(errno, EBADF);
	errno = 0;
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, first, 0), MAP_FAILED);
	EXPECT_EQ(errno, EBADF);
	errno = 0;
	EXPECT_EQ(fpgaDeviceClose(first), -1);
	EXPECT_EQ(errno, EBADF);
	// A real descriptor is not the board's.
	EXPECT_EQ(fpgaDeviceClose(STDIN_FILENO), -1);
	EXPECT_EQ(errno, EBADF);

	EXPECT_EQ(fpgaDeviceClose(second), 0);
	EXPECT_EQ(fpgaDeviceClose(third), 0);
	// The stale closes brought no further release: three opens, three releases.
	EXPECT_EQ(_device->_opens, 3);
	EXPECT_EQ(_device->_releases, 3);
	EXPECT_TRUE(_guard.nothingLeft());
}

// Each handler in turn gives a negative errno, which must arrive as -1 or MAP_FAILED with errno
// set, while results of 0 or more pass through unchanged.
TEST_F(SimulatedBoardTest, HandlerErrorsComeBackThroughErrno)
{
	_device->_openAnswer = -EBUSY;
	errno = 0;
	EXPECT_EQ(fpgaDeviceOpen(devicePath, O_RDWR, 0), -1);
	EXPECT_EQ(errno, EBUSY);
	EXPECT_EQ(Board::get().openDescriptors(), 0u) << "a refused open left a descriptor";
	_device->_openAnswer = 0;

	const int fd = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	char buffer[8];
	_device->_readAnswer = -EFAULT;
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, sizeof(buffer)), -1);
	EXPECT_EQ(errno, EFAULT);
	_device->_readAnswer = 5;
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, sizeof(buffer)), 5);
	_device->_ioctlAnswer = -EINVAL;
	EXPECT_EQ(fpgaDeviceIoctl(fd, 7, buffer), -1);
	EXPECT_EQ(errno, EINVAL);
	_device->_ioctlAnswer = 42;
	EXPECT_EQ(fpgaDeviceIoctl(fd, 7, buffer), 42);
	// The board takes a reference to the file before it asks the handler. A refusal has to give it
	// back, or the close below would not be the last and release would not run.
	_device->_mmapAnswer = -ENOMEM;
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(Board::get().liveMappings(), 0u);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(_device->_releases, 1) << "a refused mapping kept the file";
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(SimulatedBoardTest, MappingsShowTheDevicesMemory)
{
	const int fd = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	auto *first = static_cast<uint8_t *>(fpgaDeviceMmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
	// A length that is no multiple of the page size is accepted, and takes up one whole page.
	auto *second = static_cast<uint8_t *>(fpgaDeviceMmap(nullptr, 100, PROT_READ, MAP_SHARED, fd, 0));
	ASSERT_NE(first, MAP_FAILED);
	ASSERT_NE(second, MAP_FAILED);
	EXPECT_NE(first, second);
	EXPECT_EQ(Board::get().liveMappings(), 2u);

	// Written through the device's side and read through both mappings, then the other way round
	// with the last of the 8192 bytes: all of them share the same pages and no copy is made.
	_device->_memory->data()[3] = 0xA5;
	EXPECT_EQ(first[3], 0xA5);
	EXPECT_EQ(second[3], 0xA5);
	first[8191] = 0x5A;
	EXPECT_EQ(_device->_memory->data()[8191], 0x5A);

	// More than the device's memory.
	errno = 0;
	// One byte more than the memory rounds up to another whole page, which the board refuses
	// although the handler answered 0.
	EXPECT_EQ(fpgaDeviceMmap(nullptr, 8193, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
	EXPECT_EQ(errno, EINVAL);
	// Only whole mappings go, and only mapped ones.
	EXPECT_EQ(fpgaDeviceMunmap(first, 4096), -1);
	EXPECT_EQ(errno, EINVAL);
	// An address inside a mapping is not a key of the board's table, so it counts as unmapped even
	// though the memory there is real.
	EXPECT_EQ(fpgaDeviceMunmap(first + 4096, 4096), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(fpgaDeviceMunmap(first, 8192), 0);
	EXPECT_EQ(fpgaDeviceMunmap(first, 8192), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(fpgaDeviceMunmap(second, 100), 0);
	// Two, one for each successful munmap: the refused calls did not reach the handler.
	EXPECT_EQ(_device->_unmaps, 2);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(SimulatedBoardTest, MappingsFollowTheOpenModeLikeTheKernel)
{
	// An errno of 0 marks a mapping that must succeed. A private writable mapping of a read-only
	// file does, because its writes stay in the process's own copy, while a shared one would reach
	// the device and needs O_RDWR. A write-only file cannot be mapped at all.
	const struct {
		int _open, _protection, _flags, _errno;
	} cases[] = {
		{O_RDONLY, PROT_READ, MAP_SHARED, 0},
		{O_RDONLY, PROT_READ | PROT_WRITE, MAP_SHARED, EACCES},
		{O_RDONLY, PROT_READ | PROT_WRITE, MAP_PRIVATE, 0},
		{O_WRONLY, PROT_WRITE, MAP_SHARED, EACCES},
		{O_RDWR, PROT_READ | PROT_WRITE, MAP_SHARED, 0},
		{O_RDWR, PROT_READ, MAP_SHARED | MAP_FIXED, EINVAL},
	};
	for (const auto &c : cases) {
		// Names the case in a failure message, since all rows run in the same test.
		SCOPED_TRACE("open " + std::to_string(c._open) + ", protection " + std::to_string(c._protection));
		const int fd = fpgaDeviceOpen(devicePath, c._open, 0);
		ASSERT_GE(fd, 0);
		errno = 0;
		void *mapping = fpgaDeviceMmap(nullptr, 4096, c._protection, c._flags, fd, 0);
		if (c._errno == 0) {
			ASSERT_NE(mapping, MAP_FAILED);
			EXPECT_EQ(fpgaDeviceMunmap(mapping, 4096), 0);
		} else {
			EXPECT_EQ(mapping, MAP_FAILED);
			EXPECT_EQ(errno, c._errno);
		}
		EXPECT_EQ(fpgaDeviceClose(fd), 0);
	}
	EXPECT_TRUE(_guard.nothingLeft());
}

// As in the kernel: a mapping keeps its file, which its device releases
// when the descriptor and every mapping are gone, in whatever order.
TEST_F(SimulatedBoardTest, AFileIsReleasedWithItsLastReference)
{
	// The file has three references after the two mappings. The close leaves 2, the first munmap
	// leaves 1, and the second brings the count to 0 and the release.
	const int fd = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	void *first = fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
	void *second = fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
	ASSERT_NE(first, MAP_FAILED);
	ASSERT_NE(second, MAP_FAILED);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(Board::get().openDescriptors(), 0u);
	EXPECT_EQ(_device->_releases, 0);
	// Unmapped in the opposite order of creation, to show that the order does not matter.
	EXPECT_EQ(fpgaDeviceMunmap(second, 4096), 0);
	EXPECT_EQ(_device->_releases, 0);
	EXPECT_EQ(fpgaDeviceMunmap(first, 4096), 0);
	EXPECT_EQ(_device->_releases, 1);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(SimulatedBoardTest, AllocationsAreCounted)
{
	void *first = fpgaHostAllocate(16);
	// malloc(0) may give either null or a pointer to be freed, and the board counts only the
	// latter, so the count below allows for both.
	void *second = fpgaHostAllocate(0);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(Board::get().liveAllocations(), second != nullptr ? 2u : 1u);
	fpgaHostFree(first);
	fpgaHostFree(second);
	fpgaHostFree(nullptr);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(SimulatedBoardTest, AFreeOfForeignMemoryStopsTheTest)
{
	void *foreign = malloc(8);
	// The death test runs the call in a child process, whose abort leaves this process and its
	// memory alone. That is why the pointer is still freed here afterwards.
	EXPECT_DEATH(fpgaHostFree(foreign), "was not allocated through the device-call layer");
	free(foreign);
}

// The fault plan: calls counted per operation and file from when the fault
// is planned; only the n-th matching call fails, and it reaches no handler.
struct FaultCase {
	// Becomes part of the test's name, so it must be unique and made of letters, digits or
	// underscores.
	const char *_label;
	Operation _operation;
	//! The fault's file: the test device, the other one, or any ("").
	std::string _path;
	// Counts only the calls that match operation and path, unlike _failing, which numbers all
	// calls of the loop.
	unsigned _call;
	int _error;
	//! Calls made on the test device, then on the other one.
	unsigned _calls, _otherCalls;
	//! The failing call: on the test device (1 to _calls), on the other one
	//! (_calls + 1 on), or none (0).
	unsigned _failing;
};

class FaultPlanTest : public SimulatedBoardTest, public ::testing::WithParamInterface<FaultCase> {
};

// Makes the case's calls, first on the test device and then on the other one, and checks that just
// the expected one fails, with the planned error and without reaching its handler.
TEST_P(FaultPlanTest, TheNthMatchingCallFails)
{
	const FaultCase &c = GetParam();
	// The descriptors that the calls other than open and close act on.
	const int fd = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	const int otherFd = fpgaDeviceOpen(otherPath, O_RDWR, 0);
	ASSERT_GE(fd, 0);
	ASSERT_GE(otherFd, 0);
	// Planned after the two opens above, so that they do not count for the cases that fail an
	// open.
	Board::get().plan(Fault{c._operation, c._path, c._call, c._error});

	unsigned handlerCalls = 0;
	for (unsigned call = 1; call <= c._calls + c._otherCalls; ++call) {
		SCOPED_TRACE("call " + std::to_string(call));
		const bool onTest = call <= c._calls;
		const char *path = onTest ? devicePath : otherPath;
		const int target = onTest ? fd : otherFd;
		ScriptedDevice &device = onTest ? *_device : *_other;
		errno = 0;
		bool failed = false;
		int before = 0;
		switch (c._operation) {
		case Operation::Open: {
			before = device._opens;
			const int opened = fpgaDeviceOpen(path, O_RDWR, 0);
			failed = opened < 0;
			// Closing does not disturb the count, since the plan holds only a fault for opens
			// here.
			if (!failed)
				fpgaDeviceClose(opened);
			handlerCalls += static_cast<unsigned>(device._opens - before);
			break;
		}
		case Operation::Close: {
			// Opens a descriptor just for this call, because fd and otherFd must last to the end.
			// It needs no clean-up when the close fails, as the descriptor is gone anyway.
			const int opened = fpgaDeviceOpen(path, O_RDWR, 0);
			ASSERT_GE(opened, 0);
			failed = fpgaDeviceClose(opened) != 0;
			break;
		}
		case Operation::Read: {
			char byte;
			before = device._reads;
			failed = fpgaDeviceRead(target, &byte, 1) < 0;
			handlerCalls += static_cast<unsigned>(device._reads - before);
			break;
		}
		case Operation::Ioctl:
			before = device._ioctls;
			failed = fpgaDeviceIoctl(target, 1, nullptr) < 0;
			handlerCalls += static_cast<unsigned>(device._ioctls - before);
			break;
		case Operation::Mmap: {
			before = device._mmaps;
			void *mapping = fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, target, 0);
			failed = mapping == MAP_FAILED;
			if (!failed)
				fpgaDeviceMunmap(mapping, 4096);
			handlerCalls += static_cast<unsigned>(device._mmaps - before);
			break;
		}
		case Operation::Munmap: {
			// The setup mmap is not counted by a munmap fault, so the number of the loop's call is
			// also the number of the munmap.
			void *mapping = fpgaDeviceMmap(nullptr, 4096, PROT_READ, MAP_SHARED, target, 0);
			ASSERT_NE(mapping, MAP_FAILED);
			before = device._unmaps;
			failed = fpgaDeviceMunmap(mapping, 4096) != 0;
			if (failed) {
				EXPECT_EQ(Board::get().liveMappings(), 1u) << "a failed munmap removed the mapping";
				// The fault is spent by now, so the second try must succeed. It also removes the
				// mapping, which would otherwise still be live at the end.
				EXPECT_EQ(fpgaDeviceMunmap(mapping, 4096), 0);
			}
			break;
		}
		case Operation::Allocate: {
			void *pointer = fpgaHostAllocate(8);
			failed = pointer == nullptr;
			fpgaHostFree(pointer);
			break;
		}
		}
		// Checks the calls that must succeed as well as the one that must fail: a fault that hit
		// too early, too late or twice shows up here.
		EXPECT_EQ(failed, call == c._failing);
		if (failed) {
			EXPECT_EQ(errno, c._error);
		}
	}
	if (c._operation == Operation::Open || c._operation == Operation::Read || c._operation == Operation::Ioctl
			|| c._operation == Operation::Mmap) {
		// For ThirdOpen, 4 calls with 1 failure must give 3 handler runs. The other operations are
		// left out: a failed close still releases the file, the retried munmap runs its handler,
		// and an allocation has no device.
		EXPECT_EQ(handlerCalls, c._calls + c._otherCalls - (c._failing != 0 ? 1 : 0))
			<< "a failing call reached its handler";
	}
	// A fault that no call met is still pending. With OpenOfAnotherFileDoesNotCount, one matching
	// open takes its count from 2 to 1, and the three opens of the other file leave it there.
	EXPECT_EQ(Board::get().pendingFaults(), c._failing != 0 ? 0u : 1u);

	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(fpgaDeviceClose(otherFd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

// The last three numbers are _calls, _otherCalls and _failing. In ReadOfTheOtherFile the two reads
// of the test device do not match, so the other file's first read, call 3 of the loop, fails. In
// OpenOfAnyFile both files count, so call 2 fails, which is the first on the other file.
INSTANTIATE_TEST_SUITE_P(Plans, FaultPlanTest, ::testing::Values(
	FaultCase{"FirstOpen", Operation::Open, devicePath, 1, EACCES, 2, 0, 1},
	FaultCase{"ThirdOpen", Operation::Open, devicePath, 3, EBUSY, 4, 0, 3},
	FaultCase{"OpenOfAnotherFileDoesNotCount", Operation::Open, devicePath, 2, ENOENT, 1, 3, 0},
	FaultCase{"OpenOfAnyFile", Operation::Open, "", 2, ENOENT, 1, 2, 2},
	FaultCase{"FaultBeyondTheCalls", Operation::Open, devicePath, 5, EIO, 4, 0, 0},
	FaultCase{"SecondClose", Operation::Close, devicePath, 2, EIO, 3, 0, 2},
	FaultCase{"SecondRead", Operation::Read, devicePath, 2, EIO, 3, 0, 2},
	FaultCase{"ReadOfTheOtherFile", Operation::Read, otherPath, 1, EFAULT, 2, 2, 3},
	FaultCase{"FirstIoctl", Operation::Ioctl, devicePath, 1, ENOTTY, 2, 0, 1},
	FaultCase{"SecondMmap", Operation::Mmap, devicePath, 2, ENOMEM, 2, 0, 2},
	FaultCase{"FirstMunmap", Operation::Munmap, devicePath, 1, EINVAL, 2, 0, 1},
	FaultCase{"ThirdAllocation", Operation::Allocate, "", 3, ENOMEM, 4, 0, 3}),
	[](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param._label); });

// As close(2): the descriptor is gone even when closing reports an error.
TEST_F(SimulatedBoardTest, AFailedCloseStillClosesTheDescriptor)
{
	const int fd = fpgaDeviceOpen(devicePath, O_RDWR, 0);
	Board::get().plan(Fault{Operation::Close, devicePath, 1, EIO});
	EXPECT_EQ(fpgaDeviceClose(fd), -1);
	EXPECT_EQ(errno, EIO);
	// The handler still saw the release, so the planned error changes only what the caller is
	// told.
	EXPECT_EQ(_device->_releases, 1);
	EXPECT_TRUE(_guard.nothingLeft());
}

// Every planned fault counts a call that it matches, also the one that an
// earlier fault makes fail.
TEST_F(SimulatedBoardTest, FaultsCountIndependently)
{
	Board::get().plan(Fault{Operation::Open, devicePath, 1, EACCES});
	Board::get().plan(Fault{Operation::Open, "", 2, EBUSY});
	// Takes the first fault from 1 to 0 and the second from 2 to 1. Had the failing call not
	// counted for both, the next open would succeed instead of giving EBUSY.
	EXPECT_EQ(fpgaDeviceOpen(devicePath, O_RDONLY, 0), -1);
	EXPECT_EQ(errno, EACCES);
	EXPECT_EQ(fpgaDeviceOpen(otherPath, O_RDONLY, 0), -1);
	EXPECT_EQ(errno, EBUSY);
	const int fd = fpgaDeviceOpen(devicePath, O_RDONLY, 0);
	EXPECT_GE(fd, 0);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_EQ(Board::get().pendingFaults(), 0u);
	EXPECT_TRUE(_guard.nothingLeft());
}

// The bitinfo device reads as the driver does.
TEST(BitinfoDeviceTest, ReadsClipAndRoundTheirPositionDown)
{
	BoardGuard guard;
	const std::vector<uint8_t> bytes = fpga_test::fullBoard().bytes();
	attachBitinfo(bytes);
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	ASSERT_GE(fd, 0);
	uint8_t buffer[BITINFO_SIZE + 8];
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, 2), 2);
	// Starts at position 2, returns the bytes from 0 on, and still moves the position by the 10
	// bytes it gave, to 12.
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, 10), 10);
	EXPECT_EQ(memcmp(buffer, bytes.data(), 10), 0) << "a read at position 2 starts at byte 0";
	// Asks for more than the block holds. The answer is clipped to what lies behind position 12,
	// and the next read, at the end, gives 0.
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, sizeof(buffer)), BITINFO_SIZE - 12);
	EXPECT_EQ(fpgaDeviceRead(fd, buffer, sizeof(buffer)), 0);

	uint32_t version = 0;
	EXPECT_EQ(fpgaDeviceIoctl(fd, BITINFO_GET_SUPPORTED_VERSION, &version), 0);
	// The version that attachBitinfo reports when it is given none.
	EXPECT_EQ(version, 11u);
	EXPECT_EQ(fpgaDeviceIoctl(fd, BITINFO_GET_SUPPORTED_VERSION + 1, &version), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(fpgaDeviceIoctl(fd, BITINFO_GET_SUPPORTED_VERSION, nullptr), -1);
	EXPECT_EQ(errno, EFAULT);

	auto *mapped = static_cast<const uint8_t *>(fpgaDeviceMmap(nullptr, BITINFO_SIZE, PROT_READ, MAP_SHARED, fd, 0));
	ASSERT_NE(mapped, MAP_FAILED);
	EXPECT_EQ(memcmp(mapped, bytes.data(), BITINFO_SIZE), 0);
	EXPECT_EQ(fpgaDeviceMunmap(const_cast<uint8_t *>(mapped), BITINFO_SIZE), 0);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(guard.nothingLeft());
}

// Gives each test a directory of its own for the board files and blocks it writes, removed again
// in TearDown.
class BoardFileTest : public ::testing::Test {
protected:
	BoardGuard _guard;
	std::string _dir;

	void SetUp() override
	{
		// An array and not a pointer to the literal, because mkdtemp writes the name it chose over
		// the X characters.
		char pattern[] = "/tmp/kordo-board-file-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		_dir = pattern;
	}
	void TearDown() override
	{
		if (system(("rm -rf '" + _dir + "'").c_str()) != 0) {
		}
	}
	std::string write(const std::string &name, const std::string &content)
	{
		const std::string path = _dir + "/" + name;
		// The temporary stream is closed at the end of the statement, so the content is on file
		// before the path is returned and loaded.
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
};

// Covers the forms a description may use: comments, also behind an item, empty lines, a block
// named relative to the board file, "-" for a fault without a file, and an error given by name or
// by number, where 12 is ENOMEM on Linux.
TEST_F(BoardFileTest, DescribesTheBitinfoDeviceAndFaults)
{
	const std::vector<uint8_t> bytes = fpga_test::fullBoard().bytes();
	write("block.bin", std::string(bytes.begin(), bytes.end()));
	const std::string board = write("board",
		"# a board\n"
		"bitinfo block.bin 15   # the block, and the driver's version\n"
		"\n"
		"fault read /dev/varda_fpga/bitinfo 2 EIO\n"
		"fault allocate - 1 12\n");
	std::string error;
	ASSERT_TRUE(loadBoardFile(board, error)) << error;

	// Meets the allocation fault, which was planned for the first call.
	EXPECT_EQ(fpgaHostAllocate(1), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	ASSERT_GE(fd, 0);
	uint32_t version = 0;
	EXPECT_EQ(fpgaDeviceIoctl(fd, BITINFO_GET_SUPPORTED_VERSION, &version), 0);
	EXPECT_EQ(version, 15u);
	std::vector<uint8_t> read(BITINFO_SIZE);
	EXPECT_EQ(fpgaDeviceRead(fd, read.data(), 4), 4);
	// The second read meets the planned EIO. The one before it only counted.
	EXPECT_EQ(fpgaDeviceRead(fd, read.data(), 4), -1);
	EXPECT_EQ(errno, EIO);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(BoardFileTest, TellsWhatIsWrong)
{
	// Makes the block file exist, so that the rows naming it are not refused for a missing file.
	write("block.bin", "1234");
	// The number in each message is the line of the faulty item. Empty lines count, which is why
	// the second row expects 2.
	const struct {
		const char *_content;
		const char *_error;
	} cases[] = {
		{"bitinfo missing.bin\n", ":1: cannot read the block "},
		{"\nbitinfo\n", ":2: not a board item: bitinfo"},
		{"bitinfo block.bin eleven\n", ":1: not a board item"},
		{"fault write /dev/varda_fpga/bitinfo 1 EIO\n", ":1: not a board item"},
		{"fault read /dev/varda_fpga/bitinfo 0 EIO\n", ":1: not a board item"},
		{"fault read /dev/varda_fpga/bitinfo 1 ENOTANERROR\n", ":1: not a board item"},
		{"board\n", ":1: not a board item: board"},
		{"kernel 1 nonsense\n", ":1: not a board item"},
		{"dma-limit ten\n", ":1: not a board item"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._content);
		std::string error;
		// Each row overwrites the same file, since opening the stream for writing truncates it.
		EXPECT_FALSE(loadBoardFile(write("board", c._content), error));
		// Looks for a part of the message only, so the text around it, such as the directory's
		// random name, does not matter.
		EXPECT_NE(error.find(c._error), std::string::npos) << error;
	}
	std::string error;
	// A description that cannot be read at all has a message of its own, distinct from that of a
	// missing block.
	EXPECT_FALSE(loadBoardFile(_dir + "/none", error));
	EXPECT_NE(error.find("cannot read the board description"), std::string::npos) << error;
}

} // namespace
