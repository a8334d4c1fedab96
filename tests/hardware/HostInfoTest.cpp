#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TopologyXml.hpp"
#include "dependencies/DataTrackingSupport.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/cache/L2Cache.hpp"
#include "hardware/cache/L3Cache.hpp"
#include "hardware/hwinfo/HostInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "hardware/places/CPU.hpp"
#include "hardware/places/NUMAPlace.hpp"

namespace {
	// Builds the hardware information over one injected topology and
	// collects what it printed on standard error.
	class HostTopology : public ::testing::Test {
	protected:
		std::string _stderr;

		void load(const std::string &xml)
		{
			TopologySource::useXML(xml);
			::testing::internal::CaptureStderr();
			HardwareInfo::initialize();
			_stderr = ::testing::internal::GetCapturedStderr();
		}

		void TearDown() override
		{
			HardwareInfo::shutdown();
			TopologySource::useHost();
		}

		HostInfo *host()
		{
			return (HostInfo *) HardwareInfo::getDeviceInfo(kordo_host_device);
		}

		CPU *cpu(int logicalIndex)
		{
			return (CPU *) host()->getComputePlace(logicalIndex);
		}
	};

	TopologySpec twoNodesHyperThreaded()
	{
		TopologySpec spec;
		spec.numaNodes = 2;
		spec.coresPerNode = 2;
		spec.threadsPerCore = 2;
		spec.distances = {10, 20, 20, 10};
		return spec;
	}
}

// Four cores with two hardware threads each: the first thread of every core
// comes first, the second thread of core k gets index 4 + k.
TEST_F(HostTopology, HyperThreadedTwoNodeRecords)
{
	load(topologyXml(twoNodesHyperThreaded()));
	ASSERT_EQ(host()->getComputePlaceCount(), 8u);
	const size_t expectedSystemIds[8] = {0, 2, 4, 6, 1, 3, 5, 7};
	const size_t expectedNodes[8] = {0, 0, 1, 1, 0, 0, 1, 1};
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(cpu(i)->getSystemCPUId(), expectedSystemIds[i]);
		EXPECT_EQ(cpu(i)->getNumaNodeId(), expectedNodes[i]);
		EXPECT_EQ(cpu(i)->getIndex(), i);
		EXPECT_TRUE(cpu(i)->isOwned());
		EXPECT_EQ(cpu(i)->getActivationStatus().load(), CPU::uninitialized_status);
		EXPECT_EQ(CPU_COUNT(cpu(i)->getCpuMask()), 1);
		EXPECT_TRUE(CPU_ISSET(expectedSystemIds[i], cpu(i)->getCpuMask()));
		// Both threads of a core share its L2; the node's cores share the L3.
		ASSERT_NE(cpu(i)->getL2Cache(), nullptr);
		EXPECT_EQ(cpu(i)->getL2Cache()->getId(), (int) expectedSystemIds[i] / 2);
		ASSERT_NE(cpu(i)->getL3Cache(), nullptr);
		EXPECT_EQ(cpu(i)->getL3Cache()->getId(), (int) expectedNodes[i]);
		EXPECT_EQ(cpu(i)->getL2Cache()->getAssociatedL3Cache(), cpu(i)->getL3Cache());
		// Every CPU reaches every NUMA place.
		EXPECT_EQ(cpu(i)->getMemoryPlacesIndexes(), (std::vector<int>{0, 1}));
	}

	ASSERT_EQ(host()->getNumL2Caches(), 4u);
	ASSERT_EQ(host()->getNumL3Caches(), 2u);
	EXPECT_EQ(host()->getL2Cache(0)->getCPUs(), (std::vector<CPU *>{cpu(0), cpu(4)}));
	EXPECT_EQ(host()->getL3Cache(1)->getCPUs(), (std::vector<CPU *>{cpu(2), cpu(6), cpu(3), cpu(7)}));
	EXPECT_EQ(host()->getL3Cache(0)->getCacheSize(), 8u << 20);
	EXPECT_TRUE(host()->getL3Cache(0)->isInclusive());

	ASSERT_EQ(host()->getMemoryPlaceCount(), 2u);
	for (int n = 0; n < 2; n++) {
		NUMAPlace *place = (NUMAPlace *) host()->getMemoryPlace(n);
		EXPECT_EQ(place->getIndex(), n);
		EXPECT_EQ(place->getOsIndex(), n);
		EXPECT_EQ(place->getNumLocalCores(), 4u);
		EXPECT_EQ(place->getComputePlaceCount(), 8u);
		EXPECT_NE(place->getAddressSpace(), nullptr);
		EXPECT_EQ(place->getAddressSpace(), host()->getMemoryPlace(0)->getAddressSpace());
	}
	EXPECT_EQ(host()->getValidMemoryPlaces(), 2u);
	EXPECT_EQ(HardwareInfo::getNUMADistances(), (std::vector<uint64_t>{10, 20, 20, 10}));
	EXPECT_EQ(HardwareInfo::getNumPhysicalPackages(), 1u);
	EXPECT_EQ(HardwareInfo::getCacheLineSize(), 64u);
	EXPECT_EQ(HardwareInfo::getPageSize(), (size_t) sysconf(_SC_PAGESIZE));
	EXPECT_EQ(DataTrackingSupport::getShouldEnableISThreshold(), 838860u);
	EXPECT_EQ(_stderr, "");

	// Host accelerator first; no FPGA devices, so no broadcaster either.
	ASSERT_EQ(host()->getAccelerators().size(), 1u);
	EXPECT_TRUE(HardwareInfo::canDeviceRunTasks(kordo_host_device));
	EXPECT_FALSE(HardwareInfo::canDeviceRunTasks(kordo_fpga_device));
	EXPECT_FALSE(HardwareInfo::canDeviceRunTasks(kordo_broadcaster_device));
	EXPECT_EQ(HardwareInfo::getDeviceInfo(kordo_cuda_device), nullptr);
	EXPECT_EQ(HardwareInfo::getComputePlaceCount(kordo_fpga_device), 0u);
}

// No L3 and 128-byte lines: the L1 gives the line size, with a warning.
TEST_F(HostTopology, NoL3With128ByteLines)
{
	TopologySpec spec;
	spec.l3 = false;
	spec.lineSize = 128;
	load(topologyXml(spec));
	ASSERT_EQ(host()->getComputePlaceCount(), 2u);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(cpu(i)->getL3Cache(), nullptr);
		EXPECT_FALSE(cpu(i)->hasL3Cache());
		ASSERT_NE(cpu(i)->getL2Cache(), nullptr);
		EXPECT_EQ(cpu(i)->getL2Cache()->getAssociatedL3Cache(), nullptr);
	}
	EXPECT_EQ(host()->getNumL3Caches(), 0u);
	EXPECT_EQ(DataTrackingSupport::getShouldEnableISThreshold(), 3355443u);
	EXPECT_EQ(HardwareInfo::getCacheLineSize(), 128u);
	EXPECT_EQ(_stderr, "Warning: Cacheline size of host (128) does not match the configured size (64). Performance may be sub-optimal\n");
	// One domain: a single zero distance and no matrix asked for.
	EXPECT_EQ(HardwareInfo::getNUMADistances(), (std::vector<uint64_t>{0}));
}

// An L3 that is not unified counts as no L3.  (The library itself refuses
// an L3 at another cache depth, so that case cannot be injected.)
TEST_F(HostTopology, DataOnlyL3CountsAsNone)
{
	TopologySpec spec;
	spec.l3Type = 1;
	load(topologyXml(spec));
	EXPECT_EQ(cpu(0)->getL3Cache(), nullptr);
	EXPECT_EQ(host()->getNumL3Caches(), 0u);
	EXPECT_EQ(DataTrackingSupport::getShouldEnableISThreshold(), 3355443u);
}

// A memory-only domain: OS index -1, no local cores, still linked with
// every CPU, and not a valid memory place.
TEST_F(HostTopology, MemoryOnlyNode)
{
	TopologySpec spec;
	spec.numaNodes = 2;
	spec.memoryOnlyNodes = 1;
	spec.distances = {10, 20, 30, 20, 10, 30, 30, 30, 10};
	load(topologyXml(spec));
	ASSERT_EQ(host()->getMemoryPlaceCount(), 3u);
	EXPECT_EQ(host()->getValidMemoryPlaces(), 2u);
	int memoryOnly = -1;
	for (int n = 0; n < 3; n++) {
		NUMAPlace *place = (NUMAPlace *) host()->getMemoryPlace(n);
		EXPECT_EQ(place->getComputePlaceCount(), 4u);
		if (place->getOsIndex() == -1) {
			memoryOnly = n;
			EXPECT_EQ(place->getNumLocalCores(), 0u);
		} else {
			EXPECT_EQ(place->getNumLocalCores(), 2u);
		}
	}
	ASSERT_NE(memoryOnly, -1);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(cpu(i)->getMemoryPlacesCount(), 3u);
		EXPECT_NE(cpu(i)->getNumaNodeId(), (size_t) memoryOnly);
	}
	EXPECT_EQ(HardwareInfo::getNUMADistances().size(), 9u);
}

// Without a distance matrix every remote domain is equally far, never 0.
TEST_F(HostTopology, UnknownDistancesAreUniform)
{
	TopologySpec spec;
	spec.numaNodes = 2;
	load(topologyXml(spec));
	EXPECT_EQ(HardwareInfo::getNUMADistances(), (std::vector<uint64_t>{10, 20, 20, 10}));
}

TEST_F(HostTopology, SyntheticPackages)
{
	TopologySource::useSynthetic("pack:2 core:3 pu:1");
	HardwareInfo::initialize();
	EXPECT_EQ(HardwareInfo::getNumPhysicalPackages(), 2u);
	EXPECT_EQ(host()->getComputePlaceCount(), 6u);
	EXPECT_EQ(host()->getMemoryPlaceCount(), 1u);
}

// The real machine: every processing unit (also those outside the
// process's set) and every NUMA node of the system.
TEST_F(HostTopology, RealHost)
{
	TopologySource::useHost();
	HardwareInfo::initialize();
	EXPECT_EQ(host()->getComputePlaceCount(), (size_t) sysconf(_SC_NPROCESSORS_CONF));

	size_t nodes = 0;
	if (DIR *dir = opendir("/sys/devices/system/node")) {
		while (struct dirent *entry = readdir(dir)) {
			const std::string name = entry->d_name;
			if (name.size() > 4 && name.compare(0, 4, "node") == 0 && isdigit((unsigned char) name[4]))
				nodes++;
		}
		closedir(dir);
	}
	if (nodes > 0) {
		EXPECT_EQ(host()->getMemoryPlaceCount(), nodes);
	}
	EXPECT_GE(host()->getMemoryPlaceCount(), 1u);
	EXPECT_GT(HardwareInfo::getPhysicalMemorySize(), 0u);
}
