// Sizing an FPGA device's memory pool: the request, the board's size, the
// halving down to what the DMA library can give, and its warning, over
// stand-in calls of the task library (the real one never answers a board
// size).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory/allocator/devices/FPGAPinnedAllocator.hpp"

namespace {
	constexpr uint64_t MiB = 1 << 20;

	// What the stand-in calls answer; one test at a time.
	struct Stub {
		uint64_t _available = 0;
		mirtu_stat _firstSizeAnswer = MIRTU_SUCCESS;
		mirtu_stat _deviceZeroAnswer = MIRTU_SUCCESS;
		uint32_t _gigabytes = 0;
		std::vector<int> _sizeQueries;
	} stub;

	mirtu_stat getMemorySize(int devId, uint32_t *gigabytes)
	{
		stub._sizeQueries.push_back(devId);
		*gigabytes = stub._gigabytes;
		return (stub._sizeQueries.size() == 1) ? stub._firstSizeAnswer : stub._deviceZeroAnswer;
	}

	int handleStorage;

	mirtu_stat fakeMalloc(int, size_t length, mirtu_mem_handle *handle)
	{
		if (length > stub._available)
			return MIRTU_ENOMEM;
		*handle = &handleStorage;
		return MIRTU_SUCCESS;
	}

	const FPGAPinnedAllocator::PoolCalls calls = {getMemorySize, fakeMalloc};
} // namespace

TEST(PoolSizing, Table)
{
	struct Case {
		const char *_name;
		uint64_t _requested;
		uint64_t _available;
		uint32_t _boardGigabytes;
		std::vector<size_t> _tries;
		size_t _size;
		std::string _warning;
	};
	const std::vector<Case> cases = {
		{"nothing requested, 100 MiB available", 0, 100 * MiB, 0,
			{512 * MiB, 256 * MiB, 128 * MiB, 64 * MiB}, 64 * MiB, ""},
		{"1 GiB requested, 300 MiB available", 1024 * MiB, 300 * MiB, 0,
			{1024 * MiB, 512 * MiB, 256 * MiB}, 256 * MiB,
			"Could not allocate requested amount of FPGA device memory (1073741824 bytes). "
			"Only 268435456 bytes have been allocated."},
		{"the request fits", 64 * MiB, 100 * MiB, 0, {64 * MiB}, 64 * MiB, ""},
		{"the board's size wins over the request", 64 * MiB, 2048 * MiB, 1, {1024 * MiB}, 1024 * MiB, ""},
		{"the board's size, halved, names the board", 64 * MiB, 600 * MiB, 1,
			{1024 * MiB, 512 * MiB}, 512 * MiB,
			"Could not allocate requested amount of FPGA device memory (1073741824 bytes). "
			"Only 536870912 bytes have been allocated."},
		{"a board of 4 GB or more is capped below 32 bits", 0, 8192 * MiB, 8, {2048 * MiB}, 2048 * MiB, ""},
		{"halving stops at 32 KiB", 64 * 1024, 32 * 1024, 0, {64 * 1024, 32 * 1024}, 32 * 1024,
			"Could not allocate requested amount of FPGA device memory (65536 bytes). "
			"Only 32768 bytes have been allocated."},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		if (sizeof(size_t) < 8 && c._available > UINT32_MAX)
			continue;
		stub = Stub();
		stub._available = c._available;
		stub._gigabytes = c._boardGigabytes;
		FPGAPinnedAllocator::PoolSizing sizing = FPGAPinnedAllocator::sizePool(0, c._requested, calls);
		EXPECT_EQ(sizing._error, "");
		EXPECT_EQ(sizing._tries, c._tries);
		EXPECT_EQ(sizing._size, c._size);
		EXPECT_EQ(sizing._handle, &handleStorage);
		EXPECT_EQ(sizing._warning, c._warning);
	}
}

TEST(PoolSizing, Failures)
{
	stub = Stub();
	stub._available = 0;
	FPGAPinnedAllocator::PoolSizing sizing = FPGAPinnedAllocator::sizePool(0, 0, calls);
	EXPECT_EQ(sizing._error, "Mirtu: failed to allocate memory");
	EXPECT_EQ(sizing._tries.back(), 32768u);
	EXPECT_EQ(sizing._size, 0u);

	// A device the size query does not know: device 0 is asked instead,
	// and its failure is fatal.
	stub = Stub();
	stub._available = 1024 * MiB;
	stub._firstSizeAnswer = MIRTU_ENOSYS;
	stub._deviceZeroAnswer = MIRTU_EINVAL;
	sizing = FPGAPinnedAllocator::sizePool(3, 0, calls);
	EXPECT_EQ(sizing._error, "Mirtu: Device 0 is not attached to this node, can't get the board memory size");
	EXPECT_EQ(stub._sizeQueries, (std::vector<int>{3, 0}));

	stub = Stub();
	stub._available = 1024 * MiB;
	stub._firstSizeAnswer = MIRTU_ENOSYS;
	stub._gigabytes = 0;
	sizing = FPGAPinnedAllocator::sizePool(3, 0, calls);
	EXPECT_EQ(sizing._error, "");
	EXPECT_EQ(sizing._size, 512 * MiB);

	// Other answers of the first query are not examined.
	stub = Stub();
	stub._available = 1024 * MiB;
	stub._firstSizeAnswer = MIRTU_EINVAL;
	sizing = FPGAPinnedAllocator::sizePool(0, 0, calls);
	EXPECT_EQ(stub._sizeQueries.size(), 1u);
	EXPECT_EQ(sizing._size, 512 * MiB);
}
