/*
 * Checks the NUMA manager in two ways: inside the test process, on made-up hwloc topologies, and
 * through a probe program started afresh for options that are read at initialisation. In-process
 * tests bring up the CPU manager fixture on a topology first, then the NUMA manager on top, and
 * tear them down in the opposite order. Topology source, hardware information, system root and the
 * manager's masks are process-wide state, so a test that changes them outside the fixture puts
 * them back or does so in a death-test child. The remaining tests cover the C bitmask functions
 * and the discovery of the huge-page size from files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "executors/threads/CPUManagerFixture.hpp"
#include "kordo/numa.h"
#include "memory/numa/NUMAManager.hpp"
#include "support/SystemRoot.hpp"
#include "support/config/ProbeRunner.hpp"

namespace {
	TopologySpec twoNodesOfFour()
	{
		TopologySpec spec;
		spec.numaNodes = 2;
		spec.coresPerNode = 4;
		// The distance matrix is flattened row by row: 10 from a domain to itself, 20 to the other
		// one. It needs numaNodes * numaNodes entries, here 4.
		spec.distances = {10, 20, 20, 10};
		return spec;
	}

	class NUMAManagerTest : public CPUManagerFixture {
	protected:
		// Returns false, leaving the NUMA manager uninitialised, when the fixture cannot start
		// with the given CPUs; the caller then skips. The NUMA manager comes second because it
		// builds its masks from the topology and CPUs that start() sets up.
		bool startNUMA(const TopologySpec &spec, std::initializer_list<int> processCPUs)
		{
			if (!start(spec, processCPUs))
				return false;
			NUMAManager::initialize();
			return true;
		}

		void TearDown() override
		{
			// GoogleTest runs this after a skipped test body too, so shutdown() can be reached
			// without a matching initialize(). The NUMA manager goes before the fixture it was
			// built on.
			NUMAManager::shutdown();
			CPUManagerFixture::TearDown();
		}
	};
}

// Two domains of four CPUs; the process holds domain 0 whole and one CPU of
// domain 1.
TEST_F(NUMAManagerTest, MasksOfPartlyUsedDomains)
{
	if (!startNUMA(twoNodesOfFour(), {0, 1, 2, 3, 4}))
		GTEST_SKIP() << "the host does not have CPUs 0 to 4";
	// Bit n stands for domain n. CPUs 0 to 3 fill domain 0 and CPU 4 is one of the four in domain
	// 1, so both domains are in "all" (1 + 2 = 3), only domain 0 is wholly active (1), and both
	// are active in part at least (3).
	EXPECT_EQ(NUMAManager::getNumaAllMask(), 3u);
	EXPECT_EQ(NUMAManager::getNumaAllActiveMask(), 1u);
	EXPECT_EQ(NUMAManager::getNumaAnyActiveMask(), 3u);
	EXPECT_TRUE(NUMAManager::isValidNUMA(0));
	EXPECT_TRUE(NUMAManager::isValidNUMA(1));
	EXPECT_FALSE(NUMAManager::isValidNUMA(2));
	EXPECT_EQ(NUMAManager::getNumValidNUMANodes(), 2u);
	// This dependency engine tracks no data: one ready queue, no tracking.
	EXPECT_EQ(NUMAManager::getNumTrackedNUMANodes(), 1u);
	EXPECT_FALSE(NUMAManager::isTrackingEnabled());
	EXPECT_FALSE(NUMAManager::enableTrackingIfAuto());

	kordo_bitmask_t mask = 0;
	kordo_bitmask_setall(&mask);
	EXPECT_EQ(mask, 3u);
	kordo_bitmask_set_wildcard(&mask, NUMA_ALL_ACTIVE);
	EXPECT_EQ(mask, 1u);
	kordo_bitmask_set_wildcard(&mask, NUMA_ANY_ACTIVE);
	EXPECT_EQ(mask, 3u);
	kordo_bitmask_set_wildcard(&mask, NUMA_ALL);
	EXPECT_EQ(mask, 3u);

	// No wildcard yields 5 on this topology (they give 3, 1 and 3), so finding 5 afterwards shows
	// that the refused wildcard left the mask alone.
	mask = 5;
	::testing::internal::CaptureStderr();
	kordo_bitmask_set_wildcard(&mask, (kordo_bitmask_wildcard_t) 3);
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: No valid wildcard provided. Bitmask is left unchangend.\n");
	EXPECT_EQ(mask, 5u);
}

// A memory-only domain is in none of the masks.
TEST_F(NUMAManagerTest, MemoryOnlyDomainOutOfMasks)
{
	TopologySpec spec;
	spec.numaNodes = 2;
	spec.memoryOnlyNodes = 1;
	// Three rows of three: the memory-only domain counts as a row and column besides the two in
	// numaNodes.
	spec.distances = {10, 20, 30, 20, 10, 30, 30, 30, 10};
	if (!startNUMA(spec, {0, 1, 2, 3}))
		GTEST_SKIP() << "the host does not have CPUs 0 to 3";
	const kordo_bitmask_t withCPUs = NUMAManager::getNumaAllMask();
	// Counting bits instead of comparing with a fixed value makes the check independent of the
	// index that the memory-only domain gets.
	EXPECT_EQ(NUMAManager::countEnabledBits(&withCPUs), 2u);
	EXPECT_EQ(NUMAManager::getNumaAllActiveMask(), withCPUs);
	EXPECT_EQ(NUMAManager::getNumaAnyActiveMask(), withCPUs);
}

// With tracking inactive the mask and block size are not looked at.
TEST_F(NUMAManagerTest, UntrackedAllocations)
{
	if (!startNUMA(twoNodesOfFour(), {0, 1, 2, 3, 4}))
		GTEST_SKIP() << "the host does not have CPUs 0 to 4";
	const size_t page = HardwareInfo::getPageSize();
	const kordo_bitmask_t mask = 3;
	struct Case {
		uint64_t size;
		const kordo_bitmask_t *mask;
		uint64_t blockSize;
	};
	// Sizes on both sides of a page, with a usable mask and block size or with null and 0. The
	// latter pair would give an interleaving nothing to work with, so success shows that the
	// arguments are ignored.
	for (Case c : {Case{100, &mask, page}, Case{page, &mask, page}, Case{3 * page, nullptr, 0}, Case{1, nullptr, 0}}) {
		void *ptr = kordo_numa_alloc_block_interleave(c.size, c.mask, c.blockSize);
		ASSERT_NE(ptr, nullptr);
		// Page alignment is expected from one page upwards; smaller blocks are only checked for
		// being non-null and writable.
		if (c.size >= page) {
			EXPECT_EQ((uintptr_t) ptr % page, 0u) << c.size;
		}
		memset(ptr, 1, c.size);
		kordo_numa_free(ptr);

		ptr = kordo_numa_alloc_sentinels(c.size, c.mask, c.blockSize);
		ASSERT_NE(ptr, nullptr);
		memset(ptr, 1, c.size);
		kordo_numa_free(ptr);
	}
}

namespace {
	// An hwloc bitmap of the given bits, as hwloc XML writes it: 32-bit
	// words, the most significant first.
	std::string bitmap(const std::vector<unsigned> &bits)
	{
		// The highest bit decides the number of words: bits 0 and 33 need 33 / 32 + 1 = 2, and
		// come out as "0x00000002,0x00000001". An empty list still gives one zero word.
		unsigned top = 0;
		for (unsigned bit : bits)
			top = std::max(top, bit);
		std::vector<uint32_t> words(top / 32 + 1, 0);
		for (unsigned bit : bits)
			words[bit / 32] |= (uint32_t) 1 << (bit % 32);
		std::string text;
		// The decrement sits in the test because w is unsigned: the body sees size - 1 down to 0,
		// and the loop ends without w >= 0 ever having to fail.
		for (size_t w = words.size(); w-- > 0;) {
			char word[16];
			snprintf(word, sizeof(word), "0x%08x", words[w]);
			text += word;
			if (w != 0)
				text += ",";
		}
		return text;
	}

	// One processing unit on NUMA node 0, and nodes - 1 memory-only nodes.
	std::string manyNodesXml(unsigned nodes)
	{
		std::vector<unsigned> all;
		for (unsigned n = 0; n < nodes; n++)
			all.push_back(n);
		auto sets = [](const std::string &cpus, const std::string &nodeset) {
			return " cpuset=\"" + cpus + "\" complete_cpuset=\"" + cpus + "\" nodeset=\"" + nodeset + "\" complete_nodeset=\""
				+ nodeset + "\"";
		};
		std::ostringstream xml;
		xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE topology SYSTEM \"hwloc2.dtd\">\n<topology version=\"2.0\">\n";
		xml << "<object type=\"Machine\" os_index=\"0\"" << sets("0x00000001", bitmap(all)) << " allowed_cpuset=\"0x00000001\" allowed_nodeset=\""
			<< bitmap(all) << "\">\n";
		// Nodes from 1 up hang directly off the machine with an empty CPU set, which is what makes
		// them memory-only. Node 0 is written below, inside the package that holds the processing
		// unit.
		for (unsigned n = 1; n < nodes; n++) {
			xml << "<object type=\"NUMANode\" os_index=\"" << n << "\"" << sets("0x0", bitmap({n}))
				<< " local_memory=\"1073741824\"/>\n";
		}
		xml << "<object type=\"Package\" os_index=\"0\"" << sets("0x00000001", bitmap({0})) << ">\n";
		xml << "<object type=\"NUMANode\" os_index=\"0\"" << sets("0x00000001", bitmap({0})) << " local_memory=\"1073741824\"/>\n";
		xml << "<object type=\"Core\" os_index=\"0\"" << sets("0x00000001", bitmap({0})) << ">\n";
		xml << "<object type=\"PU\" os_index=\"0\"" << sets("0x00000001", bitmap({0})) << "/>\n";
		// Closes the core, the package and the machine, in that order; the NUMA node and
		// processing unit elements closed themselves.
		xml << "</object>\n</object>\n</object>\n</topology>\n";
		return xml.str();
	}
}

// One node per mask bit: 64 are fine, 65 end the run.
TEST_F(NUMAManagerTest, AtMostSixtyFourNodes)
{
	if (!start(manyNodesXml(64), {0}))
		GTEST_SKIP() << "the host does not have CPU 0";
	// Makes sure that the topology really kept all 64 nodes; otherwise the limit would not be
	// reached and the checks below would prove little.
	ASSERT_EQ(HardwareInfo::getMemoryPlaceCount(kordo_host_device), 64u);
	NUMAManager::initialize();
	// Only node 0 holds a CPU; the others have no OS index for the masks.
	EXPECT_EQ(NUMAManager::getNumaAllMask(), 1u);
	EXPECT_EQ(NUMAManager::getNumaAnyActiveMask(), 1u);
}

TEST(NUMAManagerLimits, MoreThanSixtyFourNodesIsFatal)
{
	// The statement runs in a child process, so the 65-node topology and the half-finished
	// initialisation die with it and the parent has nothing to shut down.
	EXPECT_DEATH({
		TopologySource::useXML(manyNodesXml(65));
		HardwareInfo::initialize();
		NUMAManager::initialize();
	}, ::testing::HasSubstr("Error: We cannot support such a high number of NUMA nodes.\n"));
}

TEST(NUMABitmask, Functions)
{
	// 32 is bit 5 alone. 240 is bits 4 to 7, hence four set bits, and clearing bit 4 leaves 224.
	// Bit 63 is the top of the mask and needs the 64-bit cast before the shift.
	kordo_bitmask_t mask = 32;
	EXPECT_EQ(kordo_bitmask_isbitset(&mask, 5), 1u);
	EXPECT_EQ(kordo_bitmask_isbitset(&mask, 4), 0u);
	mask = 240;
	EXPECT_EQ(kordo_count_setbits(&mask), 4u);
	kordo_bitmask_setbit(&mask, 63);
	EXPECT_EQ(mask, 240u | ((uint64_t) 1 << 63));
	kordo_bitmask_clearbit(&mask, 4);
	EXPECT_EQ(mask, 224u | ((uint64_t) 1 << 63));
	kordo_bitmask_clearall(&mask);
	EXPECT_EQ(mask, 0u);
}

// The huge-page size, from files under a redirected root.
TEST(NUMAPageSize, DiscoverRealPageSize)
{
	struct Case {
		const char *enabled;  // null: no file
		const char *pmdSize;  // null: no file
		const char *meminfo;  // null: no file
		size_t expected;      // 0: the system page size, with the warning
	};
	// The PMD size is in bytes, while meminfo counts in kB: 2048 * 1024 = 2097152. With two
	// Hugepagesize lines the later one decides, 1024 * 1024 = 1048576. The brackets mark the
	// active mode, so "[madvise]" falls back to the system page size even though a PMD size is
	// there.
	const Case cases[] = {
		{"[always] madvise never\n", "2097152\n", nullptr, 2097152},
		{"[always] madvise never\n", nullptr, "MemTotal: 1 kB\nHugepagesize:    2048 kB\n", 2097152},
		{"[always] madvise never\n", nullptr, "Hugepagesize: 0x800 kB\nHugepagesize: 1024 kB\n", 1048576},
		{"always [madvise] never\n", "2097152\n", nullptr, 0},
		{"[always] madvise never\n", nullptr, "MemTotal: 1 kB\n", 0},
		{nullptr, nullptr, nullptr, 0},
	};
	TopologySource::useXML(topologyXml(TopologySpec()));
	HardwareInfo::initialize();
	for (const Case &c : cases) {
		// mkdtemp() writes the chosen name into its argument, so each round needs a fresh,
		// writable array.
		char pattern[] = "/tmp/kordo-numa-root-XXXXXX";
		const std::string root = mkdtemp(pattern);
		// mkdir() creates one level at a time, so parents come first. The directories exist in
		// every case; only the files vary.
		mkdir((root + "/sys").c_str(), 0700);
		mkdir((root + "/sys/kernel").c_str(), 0700);
		mkdir((root + "/sys/kernel/mm").c_str(), 0700);
		mkdir((root + "/sys/kernel/mm/transparent_hugepage").c_str(), 0700);
		mkdir((root + "/proc").c_str(), 0700);
		if (c.enabled)
			std::ofstream(root + "/sys/kernel/mm/transparent_hugepage/enabled") << c.enabled;
		if (c.pmdSize)
			std::ofstream(root + "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size") << c.pmdSize;
		if (c.meminfo)
			std::ofstream(root + "/proc/meminfo") << c.meminfo;

		SystemRoot::set(root);
		::testing::internal::CaptureStderr();
		const size_t size = NUMAManager::discoverRealPageSize();
		const std::string warnings = ::testing::internal::GetCapturedStderr();
		if (c.expected == 0) {
			EXPECT_EQ(size, HardwareInfo::getPageSize());
			EXPECT_EQ(warnings, "Warning: Could not determine whether THP is enabled. Using default pagesize.\n");
		} else {
			EXPECT_EQ(size, c.expected);
			EXPECT_EQ(warnings, "");
		}
		std::string command = "rm -rf '" + root + "'";
		EXPECT_EQ(std::system(command.c_str()), 0);
	}
	// Later tests in this process share the root, the hardware information and the topology
	// source, so none may keep the values used here.
	SystemRoot::set("");
	HardwareInfo::shutdown();
	TopologySource::useHost();
}

// Options read at initialisation, one fresh process per case.
class TopologyProbeTest : public ::testing::Test {
protected:
	ProbeRunner _runner;

	std::string topologyFile(const TopologySpec &spec)
	{
		std::string path = _runner.directory() + "/topology.xml";
		// The stream is a temporary, closed at the end of the statement, so the file is complete
		// before the probe opens it. A second call overwrites the same path.
		std::ofstream(path) << topologyXml(spec);
		return path;
	}

	ProbeResult run(const TopologySpec &spec, const char *what, const char *override)
	{
		// The probe restricts nothing: give it a topology covering the CPUs
		// of this process, as the CPU manager requires.
		return _runner.run(KORDO_TOPOLOGY_PROBE, nullptr, override, {topologyFile(spec), what});
	}

	TopologySpec hostSized()
	{
		TopologySpec spec;
		// Counts configured CPUs, not just those online, so that CPU numbers in this process's
		// affinity mask still fall inside the topology when some are offline.
		spec.coresPerNode = (unsigned) sysconf(_SC_NPROCESSORS_CONF);
		return spec;
	}
};

TEST_F(TopologyProbeTest, PolicyChoiceAndBudgets)
{
	TopologySpec spec = hostSized();
	if (spec.coresPerNode > 32)
		GTEST_SKIP() << "more CPUs than the injected topologies describe";
	const size_t cpus = spec.coresPerNode;
	struct Case {
		const char *override;
		std::string expected;
	};
	// The default hybrid policy splits 240000 iterations among the CPUs with integer division: 8
	// CPUs give 30000 each. Idle gets no budget and busy the largest size_t. An explicit
	// busy_iters=0 is taken as zero, not as a request for the default.
	const Case cases[] = {
		{nullptr, "policy 2 busy " + std::to_string(240000 / cpus) + "\n"},
		{"cpumanager.policy=hybrid", "policy 2 busy " + std::to_string(240000 / cpus) + "\n"},
		{"cpumanager.policy=idle", "policy 0 busy 0\n"},
		{"cpumanager.policy=busy", "policy 1 busy " + std::to_string(std::numeric_limits<size_t>::max()) + "\n"},
		{"cpumanager.busy_iters=0", "policy 2 busy 0\n"},
		{"kmr.enabled=true", "policy 2 busy " + std::to_string(240000 / cpus) + "\n"},
	};
	for (const Case &c : cases) {
		ProbeResult result = run(spec, "cpumanager", c.override);
		EXPECT_TRUE(result.exited) << (c.override ? c.override : "default") << result.err;
		EXPECT_EQ(result.out, c.expected) << (c.override ? c.override : "default");
	}
}

TEST_F(TopologyProbeTest, FatalOptions)
{
	TopologySpec spec = hostSized();
	if (spec.coresPerNode > 32)
		GTEST_SKIP() << "more CPUs than the injected topologies describe";
	struct Case {
		const char *what;
		const char *override;
		const char *message;
	};
	// Option values are case-sensitive: "Idle" and "ON" are refused although "idle" and "on" are
	// accepted.
	const Case cases[] = {
		{"cpumanager", "cpumanager.policy=Idle", "Error: Unexistent 'Idle' CPU Manager Policy\n"},
		{"cpumanager", "cpumanager.policy=fast", "Error: Unexistent 'fast' CPU Manager Policy\n"},
		{"numa", "numa.tracking=ON", "Error: Invalid data tracking mode: ON\n"},
	};
	for (const Case &c : cases) {
		ProbeResult result = run(spec, c.what, c.override);
		EXPECT_FALSE(result.exited) << c.override;
		// For a process that did not exit by itself, status holds the number of the signal that
		// ended it.
		EXPECT_EQ(result.status, SIGABRT) << c.override;
		EXPECT_EQ(result.err, c.message) << c.override;
	}
}

TEST_F(TopologyProbeTest, TrackingModesAndReport)
{
	TopologySpec spec = hostSized();
	if (spec.coresPerNode > 32)
		GTEST_SKIP() << "more CPUs than the injected topologies describe";
	// A memory-only domain after the one that holds every CPU.
	spec.memoryOnlyNodes = 1;
	spec.distances = {10, 20, 20, 10};

	ProbeResult off = run(spec, "numa", "numa.tracking=off");
	EXPECT_EQ(off.out, "valid 1 tracked 1 tracking 0\n") << off.err;
	// Even "on" leaves tracking at 0, since the dependency engine tracks no data.
	ProbeResult on = run(spec, "numa", "numa.tracking=on,numa.scheduling=false");
	EXPECT_EQ(on.out, "valid 1 tracked 1 tracking 0\n") << on.err;

	ProbeResult report = run(spec, "numa", "numa.report=true");
	// The first node count is 2 because it includes the memory-only domain, while its bitmask is 1
	// because that domain has no bit. The report precedes the probe's own line on standard output.
	EXPECT_EQ(report.out,
		"---------- MANAGER NUMA REPORT ----------\n"
		"NUMA_ALL:\n"
		"  Number of NUMA nodes: 2\n"
		"  bitmask: 1\n"
		"NUMA_ALL_ACTIVE:\n"
		"  Number of NUMA node: 1\n"
		"  bitmask: 1\n"
		"NUMA_ANY_ACTIVE:\n"
		"  Number of NUMA node: 1\n"
		"  bitmask: 1\n"
		"valid 1 tracked 1 tracking 0\n") << report.err;
}
