#include <gtest/gtest.h>
#include <numa.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "executors/threads/CPUManagerFixture.hpp"
#include "memory/numa/NUMAManager.hpp"
#include "support/SystemRoot.hpp"

// The tracked allocation path, called directly: this runtime's dependency
// engine declares no data tracking, so the engine never selects it.
namespace {
	typedef std::vector<std::pair<size_t, uint8_t>> blocks_t;

	// Three domains of one CPU each, all in the process.  Only domain 0
	// exists on a one-node host, so memory bound to domain 2 lands elsewhere
	// and the placement check has something to find.
	class NUMATrackedTest : public CPUManagerFixture {
	protected:
		size_t _page = 0;
		std::string _emptyRoot;

		void SetUp() override
		{
			if (numa_available() < 0)
				GTEST_SKIP() << "libnuma reports no NUMA support here (numa_available() is -1, as under emulation)";
			TopologySpec spec;
			spec.numaNodes = 3;
			spec.coresPerNode = 1;
			spec.distances = {10, 20, 20, 20, 10, 20, 20, 20, 10};
			if (!start(spec, {0, 1, 2}))
				GTEST_SKIP() << "the host does not have CPUs 0 to 2";
			if (access("/sys/devices/system/node/node1", F_OK) == 0 || access("/sys/devices/system/node/node0", F_OK) != 0)
				GTEST_SKIP() << "the placement expectations assume a host with NUMA node 0 only";
			// No huge-page description: tracked allocations use the system
			// page size, computed once for the whole process.
			char pattern[] = "/tmp/kordo-numa-tracked-XXXXXX";
			_emptyRoot = mkdtemp(pattern);
			SystemRoot::set(_emptyRoot);
			NUMAManager::initialize();
			::testing::internal::CaptureStderr();
			_page = NUMAManager::getRealPageSize();
			::testing::internal::GetCapturedStderr();
			ASSERT_EQ(_page, HardwareInfo::getPageSize());
		}

		void TearDown() override
		{
			NUMAManager::shutdown();
			SystemRoot::set("");
			if (!_emptyRoot.empty())
				rmdir(_emptyRoot.c_str());
			CPUManagerFixture::TearDown();
		}

		static bool isMapped(void *ptr, size_t size)
		{
			return msync(ptr, size, MS_ASYNC) == 0;
		}

		static size_t occurrences(const std::string &text, const std::string &what)
		{
			size_t count = 0;
			for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
				count++;
			return count;
		}
	};
}

// Five pages in blocks of one and a half over domains 0 and 2: the block
// grows to two pages and the blocks go to 0, 2 and 0.  The two pages meant
// for domain 2, which this host lacks, are reported by the check.
TEST_F(NUMATrackedTest, AllocBindsBlocksRoundRobin)
{
	const kordo_bitmask_t mask = 5;
	::testing::internal::CaptureStderr();
	void *ptr = NUMAManager::allocTracked(5 * _page, &mask, _page + _page / 2);
	const std::string warnings = ::testing::internal::GetCapturedStderr();
	ASSERT_NE(ptr, nullptr);
	EXPECT_EQ((uintptr_t) ptr % _page, 0u);
	EXPECT_EQ(NUMAManager::getDirectoryBlocks(ptr), (blocks_t{{2 * _page, 0}, {2 * _page, 2}, {_page, 0}}));
	EXPECT_EQ(occurrences(warnings, "Warning: Page is not where it should.\n"), 2u) << warnings;
	memset(ptr, 1, 5 * _page);

	NUMAManager::freeTracked(ptr);
	EXPECT_TRUE(NUMAManager::getDirectoryBlocks(ptr).empty());
	EXPECT_FALSE(isMapped(ptr, 5 * _page));
}

// Memory on a domain of the host: nothing to report.
TEST_F(NUMATrackedTest, AllocOnPresentDomainPassesTheCheck)
{
	const kordo_bitmask_t mask = 1;
	::testing::internal::CaptureStderr();
	void *ptr = NUMAManager::allocTracked(3 * _page, &mask, _page);
	const std::string warnings = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(occurrences(warnings, "Page is not where it should."), 0u) << warnings;
	EXPECT_EQ(NUMAManager::getDirectoryBlocks(ptr), (blocks_t{{_page, 0}, {_page, 0}, {_page, 0}}));
	NUMAManager::freeTracked(ptr);
	EXPECT_FALSE(isMapped(ptr, 3 * _page));
}

// Below a page the heap serves it and nothing is recorded; the mask is not
// even looked at.
TEST_F(NUMATrackedTest, SmallAllocIsUnrecorded)
{
	void *ptr = NUMAManager::allocTracked(100, nullptr, 0);
	ASSERT_NE(ptr, nullptr);
	memset(ptr, 1, 100);
	EXPECT_TRUE(NUMAManager::getDirectoryBlocks(ptr).empty());
	NUMAManager::freeTracked(ptr);
}

// Sentinel blocks keep the block size as given and only record a home.
TEST_F(NUMATrackedTest, SentinelBlocks)
{
	struct Case {
		size_t size;
		kordo_bitmask_t mask;
		size_t blockSize;
		blocks_t expected;
		bool mapped;
	};
	const size_t p = HardwareInfo::getPageSize();
	const Case cases[] = {
		// Below a page: heap memory, still recorded.
		{100, 5, 64, {{64, 0}, {36, 2}}, false},
		{5 * p, 5, p + p / 2, {{p + p / 2, 0}, {p + p / 2, 2}, {p + p / 2, 0}, {p / 2, 2}}, true},
		{3 * p, 2, p, {{p, 1}, {p, 1}, {p, 1}}, true},
		{p, 7, 2 * p, {{p, 0}}, true},
	};
	for (const Case &c : cases) {
		void *ptr = NUMAManager::allocSentinelsTracked(c.size, &c.mask, c.blockSize);
		ASSERT_NE(ptr, nullptr);
		memset(ptr, 1, c.size);
		EXPECT_EQ(NUMAManager::getDirectoryBlocks(ptr), c.expected) << c.size;
		if (c.mapped) {
			EXPECT_EQ((uintptr_t) ptr % p, 0u) << c.size;
		}
		NUMAManager::freeTracked(ptr);
		EXPECT_TRUE(NUMAManager::getDirectoryBlocks(ptr).empty()) << c.size;
		if (c.mapped) {
			EXPECT_FALSE(isMapped(ptr, c.size)) << c.size;
		}
	}
}

// Freeing one allocation leaves the blocks of its neighbours in place.
TEST_F(NUMATrackedTest, FreeForgetsOnlyItsOwnBlocks)
{
	const kordo_bitmask_t mask = 3;
	std::vector<void *> ptrs;
	for (int i = 0; i < 4; i++)
		ptrs.push_back(NUMAManager::allocSentinelsTracked(2 * _page, &mask, _page));
	NUMAManager::freeTracked(ptrs[1]);
	NUMAManager::freeTracked(ptrs[2]);
	for (void *ptr : {ptrs[0], ptrs[3]})
		EXPECT_EQ(NUMAManager::getDirectoryBlocks(ptr), (blocks_t{{_page, 0}, {_page, 1}}));
	NUMAManager::freeTracked(ptrs[0]);
	NUMAManager::freeTracked(ptrs[3]);

	// Heap memory that was never recorded goes back to the C library.
	NUMAManager::freeTracked(std::malloc(32));
}
