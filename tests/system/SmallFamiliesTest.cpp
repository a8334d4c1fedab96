#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hardware/HardwareInfo.hpp"
#include "kordo.h"

// The families that give fixed answers or refuse: cluster, lint, polling,
// distributed memory without FPGA devices, and the FPGA link interface.

namespace {
	class HardwareEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			HardwareInfo::initialize();
		}
	};

	::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new HardwareEnvironment());

	int dummyService(void *)
	{
		return 0;
	}
}

// A program written for a cluster runs here as the only node of a one-node
// cluster: the node it is on is the master and lies among the nodes counted.
TEST(ClusterAPITest, OneNodeClusterIsConsistent)
{
	const int nodes = kordo_get_num_cluster_nodes();
	const int self = kordo_get_cluster_node_id();
	EXPECT_FALSE(kordo_in_cluster_mode());
	EXPECT_EQ(nodes, 1);
	EXPECT_GE(self, 0);
	EXPECT_LT(self, nodes);
	EXPECT_TRUE(kordo_is_master_node());
}

// Distributed and local cluster memory cannot be had on one node: every
// request is refused with null, whatever its size and distribution, so the
// program falls back to its own memory; and handing the program's own
// memory to the cluster frees leave it allocated and untouched (under
// AddressSanitizer a free of it would be reported at the program's own
// free below).
TEST(ClusterAPITest, MemoryIsRefusedAndOwnMemoryIsLeftAlone)
{
	size_t dimensions[3] = {4, 5, 6};
	const struct {
		size_t size;
		kordo_data_distribution_t policy;
		size_t numDimensions;
		size_t *dimensions;
	} cases[] = {
		{0, kordo_equpart_distribution, 0, nullptr},
		{120, kordo_block_distribution, 3, dimensions},
		{SIZE_MAX, kordo_cyclic_distribution, 1, dimensions},
	};
	for (auto &c : cases) {
		EXPECT_EQ(kordo_dmalloc(c.size, c.policy, c.numDimensions, c.dimensions), nullptr);
		EXPECT_EQ(kordo_lmalloc(c.size), nullptr);
	}

	const std::string pattern = "the program's own bytes";
	char *own = static_cast<char *>(std::malloc(pattern.size() + 1));
	ASSERT_NE(own, nullptr);
	std::memcpy(own, pattern.c_str(), pattern.size() + 1);
	kordo_dfree(own, pattern.size() + 1);
	kordo_lfree(own, pattern.size() + 1);
	kordo_dfree(nullptr, 0);
	kordo_lfree(nullptr, 0);
	EXPECT_EQ(std::string(own), pattern);
	std::free(own);
}

// The lint hooks only annotate: they neither write nor free the memory they
// name, accept any pointer and size, and need no balance of begin and end.
TEST(LintAPITest, HooksLeaveTheMemoryTheyNameAlone)
{
	const std::string pattern = "annotated, not owned";
	char *block = static_cast<char *>(std::malloc(pattern.size() + 1));
	ASSERT_NE(block, nullptr);
	std::memcpy(block, pattern.c_str(), pattern.size() + 1);

	kordo_lint_ignore_region_begin();
	kordo_lint_register_alloc(block, pattern.size() + 1);
	kordo_lint_register_alloc(nullptr, SIZE_MAX);
	kordo_lint_register_free(block);
	kordo_lint_register_free(nullptr);
	kordo_lint_ignore_region_end();
	kordo_lint_ignore_region_end();

	EXPECT_EQ(std::string(block), pattern);
	std::free(block);
}

TEST(WithdrawnAPIDeathTest, PollingServicesFail)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(kordo_register_polling_service("service", dummyService, nullptr),
		"Polling services API is no longer supported");
	EXPECT_DEATH(kordo_unregister_polling_service("service", dummyService, nullptr),
		"Polling services API is no longer supported");
}

TEST(WithdrawnAPIDeathTest, FARLIFailsOnTheHost)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	char data[8] = {0};
	uint64_t deps[1] = {0};
	EXPECT_DEATH(FARLI_Send(data, sizeof(data), 1, 0, 1, deps), "You shouldn't call FARLI from CPU");
	EXPECT_DEATH(FARLI_Recv(data, sizeof(data), 1, 0, 1, deps), "You shouldn't call FARLI from CPU");
	EXPECT_DEATH(FARLI_Allgather(data, sizeof(data)), "You shouldn't call FARLI from CPU");
	EXPECT_DEATH(FARLI_Bcast(data, sizeof(data), 0), "You shouldn't call FARLI from CPU");
	EXPECT_DEATH(FARLI_Comm_rank(), "You shouldn't call FARLI from CPU");
	EXPECT_DEATH(FARLI_Comm_size(), "You shouldn't call FARLI from CPU");
}

// Without FPGA devices there is no device to count or to copy to: the
// count is 0 and every data function refuses rather than drop the data.
TEST(DistributedAPIDeathTest, NoFPGADevices)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	ASSERT_FALSE(HardwareInfo::canDeviceRunTasks(kordo_fpga_device));
	EXPECT_EQ(kordo_dist_num_devices(), 0);

	char data[16] = {0};
	uint64_t sizes[1] = {8}, offsets[1] = {0};
	kordo_dist_memcpy_info_t vector[1] = {{8, 0, 0, 0}};
	EXPECT_DEATH(kordo_dist_map_address(data, sizeof(data)), "kordo_dist_map_address needs FPGA devices");
	EXPECT_DEATH(kordo_dist_unmap_address(data), "kordo_dist_unmap_address needs FPGA devices");
	EXPECT_DEATH(kordo_dist_memcpy_to_all(data, 8, 0, 0), "kordo_dist_memcpy_to_all needs FPGA devices");
	EXPECT_DEATH(kordo_dist_scatter(data, 8, 0, 0), "kordo_dist_scatter needs FPGA devices");
	EXPECT_DEATH(kordo_dist_scatterv(data, sizes, offsets, offsets), "kordo_dist_scatterv needs FPGA devices");
	EXPECT_DEATH(kordo_dist_gather(data, 8, 0, 0), "kordo_dist_gather needs FPGA devices");
	EXPECT_DEATH(kordo_dist_memcpy_to_device(0, data, 8, 0, 0), "kordo_dist_memcpy_to_device needs FPGA devices");
	EXPECT_DEATH(kordo_dist_memcpy_from_device(0, data, 8, 0, 0), "kordo_dist_memcpy_from_device needs FPGA devices");
	EXPECT_DEATH(kordo_dist_memcpy_vector(data, 1, vector, KORDO_DIST_COPY_TO), "kordo_dist_memcpy_vector needs FPGA devices");
}
