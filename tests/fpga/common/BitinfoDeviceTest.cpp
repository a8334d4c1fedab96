// Reading the block and asking the driver's version, through the device
// calls, on the simulated board.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "SimulatedFpga.hpp"
#include "BlockBuilder.hpp"
#include "SimulatedBoard.hpp"
#include "StderrWrites.hpp"
#include "bitinfo.h"
#include "device-calls.h"
#include "device-files.h"

using fpga_test::BlockBuilder;
using fpga_test::StderrWrites;
using simboard::Board;
using simboard::BoardGuard;
using simboard::Fault;
using simboard::Operation;

namespace {

// Holds the full board's block for the tests to attach, whole or cut. A test closes its descriptor
// before it asks the guard whether anything is left.
class BitinfoReadTest : public ::testing::Test {
protected:
	BoardGuard _guard;
	std::vector<uint8_t> _bytes = fpga_test::fullBoard().bytes();

	// The version is what the simulated driver answers when asked; the read tests leave it at the
	// default.
	void attach(const std::vector<uint8_t> &block, uint32_t version = VF_BITINFO_SUPPORTED_VERSION)
	{
		simboard::attachBitinfo(block, version);
	}
};

TEST_F(BitinfoReadTest, OneReadGivesTheWholeBlock)
{
	attach(_bytes);
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	ASSERT_GE(fd, 0);
	// One word more than the block, all filled with a mark: if the last word changes, the read
	// wrote too far.
	std::vector<uint32_t> block(BITINFO_WORDS + 1, 0xEEEEEEEE);
	EXPECT_EQ(bitinfo_read(fd, block.data()), 0);
	EXPECT_EQ(memcmp(block.data(), _bytes.data(), BITINFO_SIZE), 0);
	EXPECT_EQ(block.back(), 0xEEEEEEEEu) << "read past the block";
	// The file is at its end now.
	EXPECT_EQ(bitinfo_read(fd, block.data()), -1);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

TEST_F(BitinfoReadTest, ShortAndFailedReadsAreFailures)
{
	// The first three cases cut the block, while the last keeps it whole so that only the planned
	// fault can make the read fail.
	const struct {
		const char *_label;
		size_t _size;
		int _readError;
		int _errno;
	} cases[] = {
		{"ShortBlock", 100, 0, EIO},
		{"OneByteShort", BITINFO_SIZE - 1, 0, EIO},
		{"EmptyDevice", 0, 0, EIO},
		{"ReadFails", BITINFO_SIZE, EFAULT, EFAULT},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._label);
		attach(std::vector<uint8_t>(_bytes.begin(), _bytes.begin() + static_cast<long>(c._size)));
		if (c._readError != 0)
			Board::get().plan(Fault{Operation::Read, VARDA_FPGA_BITINFO_FILE, 1, c._readError});
		const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
		ASSERT_GE(fd, 0);
		std::vector<uint32_t> block(BITINFO_WORDS);
		// Cleared so that an EIO left by the case before cannot pass for this one's. A short read
		// is no error to the system, so bitinfo_read itself has to give EIO.
		errno = 0;
		EXPECT_EQ(bitinfo_read(fd, block.data()), -1);
		EXPECT_EQ(errno, c._errno);
		// Closed in every round, since the guard is asked once, after all the cases.
		EXPECT_EQ(fpgaDeviceClose(fd), 0);
	}
	EXPECT_TRUE(_guard.nothingLeft());
}

struct DriverCase {
	const char *_label;
	// The driver's answer to the version request. It plays no part when _requestError is set.
	uint32_t _supported;
	//! Error of the request; 0: it answers.
	int _requestError;
	bit_driver_version_t _verdict;
	std::string _stderr;
};

// Takes the parameter through WithParamInterface because BitinfoReadTest is already a Test;
// TestWithParam would bring in a second Test base.
class DriverVersionTest : public BitinfoReadTest, public ::testing::WithParamInterface<DriverCase> {
};

TEST_P(DriverVersionTest, VerdictAndMessage)
{
	const DriverCase &c = GetParam();
	attach(_bytes, c._supported);
	if (c._requestError != 0)
		Board::get().plan(Fault{Operation::Ioctl, VARDA_FPGA_BITINFO_FILE, 1, c._requestError});
	const int fd = fpgaDeviceOpen(VARDA_FPGA_BITINFO_FILE, O_RDONLY, 0);
	ASSERT_GE(fd, 0);
	// Declared outside the inner scope, as is written, so that both outlive the capture and are
	// checked once it has ended.
	bit_driver_version_t verdict;
	std::string written;
	{
		StderrWrites stderrWrites;
		verdict = bitinfo_check_driver_version(fd);
		// Taken while the capture still exists, after the call whose messages it holds.
		written = stderrWrites.text();
	}
	EXPECT_EQ(verdict, c._verdict);
	EXPECT_EQ(written, c._stderr);
	EXPECT_EQ(fpgaDeviceClose(fd), 0);
	EXPECT_TRUE(_guard.nothingLeft());
}

// 14 is the last version accepted and 15 the first refused. Taken as a signed number, 0xFFFFFFFF
// would be -1 and seem old enough to accept. The failing request carries 11, which would be
// accepted if it were answered, so the unknown verdict comes from the error alone.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverVersionTest, ::testing::Values(
	DriverCase{"ThisSystemsDriver", 11, 0, BIT_DRIVER_SUPPORTED, ""},
	DriverCase{"Fourteen", 14, 0, BIT_DRIVER_SUPPORTED, ""},
	DriverCase{"Fifteen", 15, 0, BIT_DRIVER_REFUSED,
		"[Mirtu ERROR]: Found bitinfo version 15 which is older than the driver minimum supported version 14\n\n"},
	// A 32-bit answer with its top bit set stays positive and whole.
	DriverCase{"Largest", 0xFFFFFFFF, 0, BIT_DRIVER_REFUSED,
		"[Mirtu ERROR]: Found bitinfo version 4294967295 which is older than the driver minimum supported version "
		"14\n\n"},
	DriverCase{"RequestFails", 11, ENOTTY, BIT_DRIVER_UNKNOWN,
		"[Mirtu ERROR]: Unable to determine the driver supported version of the bitinfo\n"}),
	[](const ::testing::TestParamInfo<DriverCase> &info) { return std::string(info.param._label); });

} // namespace
