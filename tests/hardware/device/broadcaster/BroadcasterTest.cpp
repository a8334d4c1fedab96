// The broadcaster over a cluster of three mock devices, through the
// distributed interface and the real runtime: the collectives, broadcast
// tasks, and the misuse that ends the process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/device/DeviceRuntime.hpp"
#include "hardware/device/SpawnedTypesEnvironment.hpp"
#include "hardware/device/broadcaster/BroadcasterAccelerator.hpp"
#include "kordo/devices.h"
#include "kordo/distributed.h"

using namespace DeviceTest;

namespace {
	const size_t Members = 3;
	//! Bytes mapped per device.
	const size_t Mapped = 128;
	//! Host bytes: enough for a gather of the whole of every copy.
	const size_t HostBytes = Members * Mapped;
	const unsigned char Untouched = 0xEE;

	MockConfig clusterConfig(size_t devices = Members)
	{
		MockConfig config;
		config.devices = devices;
		config.streams = 2;
		return config;
	}

	BroadcasterAccelerator *broadcaster()
	{
		DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_broadcaster_device);
		if (info == nullptr || info->getAccelerators().empty())
			return nullptr;
		return dynamic_cast<BroadcasterAccelerator *>(info->getAccelerators()[0]);
	}

	//! A mapped host buffer: host[k] = k, every device copy Untouched.
	struct Cluster {
		std::vector<unsigned char> host;

		Cluster() : host(HostBytes)
		{
			for (size_t k = 0; k < host.size(); k++)
				host[k] = (unsigned char) k;
			kordo_dist_map_address(host.data(), Mapped);
			for (size_t i = 0; i < Members; i++)
				memset(copy(i), Untouched, Mapped);
		}

		~Cluster()
		{
			if (!broadcaster()->getMapping(host.data()).copies.empty())
				kordo_dist_unmap_address(host.data());
		}

		//! Device i's copy, in the mock's heap (host memory).
		unsigned char *copy(size_t i)
		{
			return (unsigned char *) broadcaster()->getMapping(host.data()).copies.at(i);
		}
	};

	struct Piece {
		size_t at;
		size_t from;
		size_t length;
	};

	//! The device copy as the pieces describe it: Untouched but for the
	//! pieces, each host bytes [from, from + length) at at.
	std::vector<unsigned char> deviceExpected(const std::vector<unsigned char> &host, const std::vector<Piece> &pieces)
	{
		std::vector<unsigned char> expected(Mapped, Untouched);
		for (const Piece &piece : pieces)
			memcpy(expected.data() + piece.at, host.data() + piece.from, piece.length);
		return expected;
	}

	class Broadcaster : public ::testing::Test {
	protected:
		static DeviceRuntime *runtime;
		static bool running;

		static void SetUpTestSuite()
		{
			runtime = new DeviceRuntime();
			running = runtime->start(clusterConfig());
		}

		static void TearDownTestSuite()
		{
			if (running)
				runtime->stop();
			delete runtime;
			runtime = nullptr;
		}

		void SetUp() override
		{
			if (!running)
				GTEST_SKIP() << "needs two CPUs";
			for (size_t i = 0; i < Members; i++)
				mock(i)->clearEvents();
		}
	};

	DeviceRuntime *Broadcaster::runtime = nullptr;
	bool Broadcaster::running = false;

	TEST_F(Broadcaster, OneDeviceOverTheWholeCluster)
	{
		EXPECT_EQ(kordo_get_device_num(kordo_broadcaster_device), 1);
		EXPECT_EQ(kordo_dist_num_devices(), (int) Members);
		ASSERT_NE(broadcaster(), nullptr);
		for (size_t i = 0; i < Members; i++)
			EXPECT_EQ(broadcaster()->getCluster()[i], mock(i));
		// Its one place stands for the cluster, whatever the index.
		DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_broadcaster_device);
		EXPECT_EQ(info->getComputePlace(0), broadcaster()->getComputePlace());
		EXPECT_EQ(info->getComputePlace(2), broadcaster()->getComputePlace());
		EXPECT_EQ(info->getMemoryPlace(1), broadcaster()->getMemoryPlace());
		EXPECT_EQ(info->getMemoryPlaceCount(), 1u);
	}

	//! One collective: what it does to a fresh Cluster, and what each
	//! device copy then holds (host bytes by offset) or, for the copies
	//! back, what the host holds.
	struct Collective {
		const char *name;
		std::function<void(Cluster &)> run;
		//! Per device: its copy's pieces.
		std::vector<std::vector<Piece>> devices;
		//! Checks of the host after run, if any.
		std::function<void(Cluster &, const std::vector<unsigned char> &before)> host;
	};

	//! Device i's copy filled with 100 * (i + 1) + k at byte k.
	void fillCopies(Cluster &cluster)
	{
		for (size_t i = 0; i < Members; i++) {
			for (size_t k = 0; k < Mapped; k++)
				cluster.copy(i)[k] = (unsigned char) (100 * (i + 1) + k);
		}
	}

	unsigned char filled(size_t device, size_t k)
	{
		return (unsigned char) (100 * (device + 1) + k);
	}

	const std::vector<Collective> &collectives()
	{
		static const std::vector<Collective> table = {
			{"MapThenToAll",
				[](Cluster &c) { kordo_dist_memcpy_to_all(c.host.data(), 64, 16, 8); },
				{{{8, 16, 64}}, {{8, 16, 64}}, {{8, 16, 64}}}, nullptr},
			// Device i gets [sendOffset + i * s, sendOffset + (i + 1) * s).
			{"Scatter",
				[](Cluster &c) { kordo_dist_scatter(c.host.data(), 32, 8, 4); },
				{{{4, 8, 32}}, {{4, 40, 32}}, {{4, 72, 32}}}, nullptr},
			{"ScatterTheWholeCopies",
				[](Cluster &c) { kordo_dist_scatter(c.host.data(), Mapped, 0, 0); },
				{{{0, 0, Mapped}}, {{0, Mapped, Mapped}}, {{0, 2 * Mapped, Mapped}}}, nullptr},
			{"Scatterv",
				[](Cluster &c) {
					const uint64_t sizes[Members] = {8, 16, 24};
					const uint64_t sendOffsets[Members] = {0, 40, 100};
					const uint64_t recvOffsets[Members] = {0, 8, 104};
					kordo_dist_scatterv(c.host.data(), sizes, sendOffsets, recvOffsets);
				},
				{{{0, 0, 8}}, {{8, 40, 16}}, {{104, 100, 24}}}, nullptr},
			{"ToOneDevice",
				[](Cluster &c) { kordo_dist_memcpy_to_device(1, c.host.data(), 24, 200, 100); },
				{{}, {{100, 200, 24}}, {}}, nullptr},
			// The second element for device 1 overwrites half of the first:
			// they ran in the order given.
			{"VectorToInTheGivenOrder",
				[](Cluster &c) {
					kordo_dist_memcpy_info_t v[] = {
						{16, 0, 0, 1}, {8, 64, 120, 2}, {16, 32, 8, 1}, {4, 300, 2, 0}};
					kordo_dist_memcpy_vector(c.host.data(), 4, v, KORDO_DIST_COPY_TO);
				},
				{{{2, 300, 4}}, {{0, 0, 8}, {8, 32, 16}}, {{120, 64, 8}}}, nullptr},
			// The inverse of scatter: host bytes recvOffset + i * s on
			// receive device i's copy + sendOffset.
			{"Gather",
				[](Cluster &c) {
					fillCopies(c);
					kordo_dist_gather(c.host.data(), 32, 4, 8);
				},
				{},
				[](Cluster &c, const std::vector<unsigned char> &before) {
					std::vector<unsigned char> expected = before;
					for (size_t i = 0; i < Members; i++) {
						for (size_t k = 0; k < 32; k++)
							expected[8 + i * 32 + k] = filled(i, 4 + k);
					}
					EXPECT_EQ(c.host, expected);
				}},
			{"ScatterThenGatherIsTheIdentity",
				[](Cluster &c) {
					kordo_dist_scatter(c.host.data(), Mapped, 0, 0);
					std::vector<unsigned char> before = c.host;
					memset(c.host.data(), 0, c.host.size());
					kordo_dist_gather(c.host.data(), Mapped, 0, 0);
					EXPECT_EQ(c.host, before);
				},
				{{{0, 0, Mapped}}, {{0, Mapped, Mapped}}, {{0, 2 * Mapped, Mapped}}}, nullptr},
			{"FromOneDevice",
				[](Cluster &c) {
					fillCopies(c);
					kordo_dist_memcpy_from_device(2, c.host.data(), 10, 5, 300);
				},
				{},
				[](Cluster &c, const std::vector<unsigned char> &before) {
					std::vector<unsigned char> expected = before;
					for (size_t k = 0; k < 10; k++)
						expected[300 + k] = filled(2, 5 + k);
					EXPECT_EQ(c.host, expected);
				}},
			// Two elements onto the same host bytes: the later one wins.
			{"VectorFromInTheGivenOrder",
				[](Cluster &c) {
					fillCopies(c);
					kordo_dist_memcpy_info_t v[] = {{16, 0, 0, 1}, {8, 50, 4, 1}, {4, 10, 200, 0}};
					kordo_dist_memcpy_vector(c.host.data(), 3, v, KORDO_DIST_COPY_FROM);
				},
				{},
				[](Cluster &c, const std::vector<unsigned char> &before) {
					std::vector<unsigned char> expected = before;
					for (size_t k = 0; k < 16; k++)
						expected[k] = filled(1, k);
					for (size_t k = 0; k < 8; k++)
						expected[4 + k] = filled(1, 50 + k);
					for (size_t k = 0; k < 4; k++)
						expected[200 + k] = filled(0, 10 + k);
					EXPECT_EQ(c.host, expected);
				}},
		};
		return table;
	}

	void PrintTo(const Collective &collective, std::ostream *stream)
	{
		*stream << collective.name;
	}

	class Collectives : public Broadcaster, public ::testing::WithParamInterface<Collective> {
	};

	TEST_P(Collectives, MoveTheBytesTheyName)
	{
		const Collective &collective = GetParam();
		Cluster cluster;
		const std::vector<unsigned char> before = cluster.host;
		collective.run(cluster);
		for (size_t i = 0; i < collective.devices.size(); i++)
			EXPECT_EQ(std::vector<unsigned char>(cluster.copy(i), cluster.copy(i) + Mapped),
				deviceExpected(before, collective.devices[i])) << "device " << i;
		if (collective.host)
			collective.host(cluster, before);
	}

	INSTANTIATE_TEST_SUITE_P(OnThreeMockDevices, Collectives, ::testing::ValuesIn(collectives()),
		[](const ::testing::TestParamInfo<Collective> &info) { return std::string(info.param.name); });

	TEST_F(Broadcaster, MapAndUnmapTakeAndGiveBackOneCopyPerDevice)
	{
		std::vector<size_t> blocks(Members);
		for (size_t i = 0; i < Members; i++)
			blocks[i] = mock(i)->heap().liveBlocks();
		std::vector<char> host(64);
		kordo_dist_map_address(host.data(), 64);
		const BroadcasterAccelerator::Mapping mapping = broadcaster()->getMapping(host.data());
		ASSERT_EQ(mapping.copies.size(), Members);
		for (size_t i = 0; i < Members; i++) {
			EXPECT_TRUE(mock(i)->heap().contains(mapping.copies[i])) << "device " << i;
			EXPECT_EQ(mock(i)->heap().liveBlocks(), blocks[i] + 1);
		}
		kordo_dist_unmap_address(host.data());
		EXPECT_TRUE(broadcaster()->getMapping(host.data()).copies.empty());
		for (size_t i = 0; i < Members; i++)
			EXPECT_EQ(mock(i)->heap().liveBlocks(), blocks[i]) << "device " << i;
	}

	// Mapping a mapped address again replaced its record and left its
	// device copies allocated for good.
	TEST_F(Broadcaster, RemappingFreesTheEarlierCopies)
	{
		std::vector<size_t> blocks(Members);
		for (size_t i = 0; i < Members; i++)
			blocks[i] = mock(i)->heap().liveBlocks();
		std::vector<char> host(256);
		kordo_dist_map_address(host.data(), 64);
		kordo_dist_map_address(host.data(), 256);
		kordo_dist_map_address(host.data(), 32);
		EXPECT_EQ(broadcaster()->getMapping(host.data()).size, 32u);
		for (size_t i = 0; i < Members; i++)
			EXPECT_EQ(mock(i)->heap().liveBlocks(), blocks[i] + 1) << "device " << i;
		kordo_dist_unmap_address(host.data());
		for (size_t i = 0; i < Members; i++)
			EXPECT_EQ(mock(i)->heap().liveBlocks(), blocks[i]) << "device " << i;
	}

	TEST_F(Broadcaster, CopiesAndAllocationsOfItsOwnMoveNothing)
	{
		BroadcasterAccelerator *accelerator = broadcaster();
		char data[16] = {1};
		char other[16] = {0};
		EXPECT_TRUE(accelerator->copy_in(other, data, sizeof(data), nullptr)()());
		EXPECT_TRUE(accelerator->copy_out(other, data, sizeof(data), nullptr)()());
		EXPECT_EQ(other[0], 0);
		Accelerator::allocation_result_t allocation = accelerator->createNewDeviceAllocation(DataAccessRegion(data, 16));
		ASSERT_TRUE(allocation.second);
		EXPECT_EQ(allocation.first->getDeviceBase(), (uintptr_t) data);
	}

	//! A broadcaster type over one symbol: the body adds 1 to every byte
	//! of its copy at the symbol.
	WorkType &broadcastType()
	{
		static WorkType type(kordo_broadcaster_device, 1, "broadcast-test");
		return type;
	}

	//! A broadcast task that adds 1 to length bytes at host (its device
	//! copies), counting its parts and its disposal.
	Work *incrementing(unsigned char *host, size_t length, std::atomic<int> &parts, std::atomic<int> &disposals)
	{
		Work *work = new Work();
		work->accesses.push_back({READWRITE_ACCESS_TYPE, host, length, 0});
		work->body = [host, length, &parts](kordo_address_translation_entry_t *table) {
			unsigned char *copy = translate(table, 0, host);
			for (size_t k = 0; k < length; k++)
				copy[k]++;
			parts++;
		};
		work->onDispose = [&disposals]() { disposals++; };
		return work;
	}

	// Scatter, one broadcast task, gather: every byte once more.  The task
	// ends once, and only after its last member has finished.
	TEST_F(Broadcaster, ATaskFinishesOnceAfterEveryMember)
	{
		std::vector<unsigned char> host(Members * Mapped);
		for (size_t k = 0; k < host.size(); k++)
			host[k] = (unsigned char) k;
		const std::vector<unsigned char> before = host;
		kordo_dist_map_address(host.data(), Mapped);
		kordo_dist_scatter(host.data(), Mapped, 0, 0);

		std::atomic<int> parts(0);
		std::atomic<int> disposals(0);
		mock(2)->holdBodies = true;
		submit(broadcastType(), incrementing(host.data(), Mapped, parts, disposals));
		ASSERT_TRUE(waitFor([&]() { return parts.load() == (int) Members; }));
		// Members 0 and 1 are done, 2 is held: the task has not finished.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_EQ(disposals.load(), 0);
		for (size_t i = 0; i < Members; i++)
			EXPECT_EQ(mock(i)->submissions.load(), 1) << "device " << i;
		mock(2)->holdBodies = false;
		ASSERT_TRUE(waitFor([&]() { return disposals.load() == 1; }));

		kordo_dist_gather(host.data(), Mapped, 0, 0);
		for (size_t k = 0; k < host.size(); k++)
			ASSERT_EQ(host[k], (unsigned char) (before[k] + 1)) << "byte " << k;
		kordo_dist_unmap_address(host.data());
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		EXPECT_EQ(disposals.load(), 1);
		EXPECT_EQ(parts.load(), (int) Members);
		for (size_t i = 0; i < Members; i++)
			mock(i)->submissions = 0;
	}

	// BroadcastTaskReadsTheTableWhileTheProgramMaps: the service thread
	// looks a task's symbol up in the translation table while the program
	// maps and unmaps other addresses on its own thread; an unlocked table
	// rehashed under the lookup.
	TEST_F(Broadcaster, BroadcastTaskReadsTheTableWhileTheProgramMaps)
	{
		const int Tasks = 40;
		std::vector<unsigned char> host(Members * 32, 0);
		kordo_dist_map_address(host.data(), 32);
		kordo_dist_scatter(host.data(), 32, 0, 0);

		std::atomic<int> parts(0);
		std::atomic<int> disposals(0);
		for (int t = 0; t < Tasks; t++)
			submit(broadcastType(), incrementing(host.data(), 32, parts, disposals));

		std::vector<std::vector<char>> others(64, std::vector<char>(16));
		while (disposals.load() < Tasks) {
			for (std::vector<char> &other : others)
				kordo_dist_map_address(other.data(), 16);
			for (std::vector<char> &other : others)
				kordo_dist_unmap_address(other.data());
		}
		kordo_dist_gather(host.data(), 32, 0, 0);
		for (size_t k = 0; k < host.size(); k++)
			ASSERT_EQ(host[k], Tasks) << "byte " << k;
		EXPECT_EQ(parts.load(), Tasks * (int) Members);
		kordo_dist_unmap_address(host.data());
		for (size_t i = 0; i < Members; i++)
			mock(i)->submissions = 0;
	}

	// Without an FPGA there is no broadcaster at all.
	TEST(BroadcasterWithoutDevices, NoDevice)
	{
		DeviceRuntime runtime;
		if (!runtime.start(clusterConfig(0)))
			GTEST_SKIP() << "needs two CPUs";
		EXPECT_EQ(kordo_get_device_num(kordo_broadcaster_device), 0);
		EXPECT_EQ(kordo_dist_num_devices(), 0);
		EXPECT_EQ(broadcaster(), nullptr);
		DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_broadcaster_device);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->getComputePlace(0), nullptr);
		EXPECT_EQ(info->getMemoryPlace(0), nullptr);
		runtime.stop();
	}

	//! A fatal misuse: the runtime up on three mock devices (heapBytes
	//! each) with one address mapped, then misuse(address).
	void misuse(std::function<void(unsigned char *)> misuse, size_t heapBytes = 1 << 20)
	{
		DeviceRuntime runtime;
		MockConfig config = clusterConfig();
		config.heapBytes = heapBytes;
		if (!runtime.start(config)) {
			fprintf(stderr, "needs two CPUs\n");
			abort();
		}
		static std::vector<unsigned char> host(Members * Mapped);
		kordo_dist_map_address(host.data(), Mapped);
		misuse(host.data());
		// Not reached unless the misuse went unnoticed.
		runtime.stop();
		exit(0);
	}

	struct Misuse {
		const char *name;
		std::function<void(unsigned char *)> run;
		//! What the message says.
		std::string message;
		size_t heapBytes;
	};

	std::string hex(const void *address)
	{
		char text[32];
		snprintf(text, sizeof(text), "%p", address);
		return text;
	}

	//! Never mapped, and the same in the test's process and its death
	//! test's (a run of its own, elsewhere in memory); never touched: the
	//! misuse is caught first.
	unsigned char *unmappedHost()
	{
		return (unsigned char *) (uintptr_t) 0x7000;
	}

	void PrintTo(const Misuse &misused, std::ostream *stream)
	{
		*stream << misused.name;
	}

	const std::vector<Misuse> &misuses()
	{
		static const std::vector<Misuse> table = {
			{"MapWithoutDeviceMemory", [](unsigned char *) {
				static std::vector<char> big(1 << 16);
				kordo_dist_map_address(big.data(), big.size());
			}, "Device Allocation: Out of space in device memory", 8 << 10},
			{"UnmapUnmapped", [](unsigned char *) { kordo_dist_unmap_address(unmappedHost()); },
				"kordo_dist_unmap_address: " + hex(unmappedHost()) + " is not a mapped address", 1 << 20},
			{"ScatterUnmapped", [](unsigned char *) { kordo_dist_scatter(unmappedHost(), 8, 0, 0); },
				"kordo_dist_scatter: " + hex(unmappedHost()) + " is not a mapped address", 1 << 20},
			{"GatherUnmapped", [](unsigned char *) { kordo_dist_gather(unmappedHost(), 8, 0, 0); },
				"kordo_dist_gather: " + hex(unmappedHost()) + " is not a mapped address", 1 << 20},
			{"ToDeviceOutsideTheCluster", [](unsigned char *host) { kordo_dist_memcpy_to_device(3, host, 8, 0, 0); },
				"kordo_dist_memcpy_to_device: device 3 is not in the cluster of 3 devices", 1 << 20},
			{"FromNegativeDevice", [](unsigned char *host) { kordo_dist_memcpy_from_device(-1, host, 8, 0, 0); },
				"kordo_dist_memcpy_from_device: device -1 is not in the cluster of 3 devices", 1 << 20},
			{"VectorOutsideTheCluster", [](unsigned char *host) {
				kordo_dist_memcpy_info_t v[] = {{8, 0, 0, 0}, {8, 0, 0, 7}};
				kordo_dist_memcpy_vector(host, 2, v, KORDO_DIST_COPY_TO);
			}, "kordo_dist_memcpy_vector: device 7 is not in the cluster of 3 devices", 1 << 20},
			// Past the copy's end: the neighbouring device memory.
			{"ToAllPastTheMapping", [](unsigned char *host) { kordo_dist_memcpy_to_all(host, 16, 0, Mapped - 8); },
				"kordo_dist_memcpy_to_all: bytes [120, 136) of device 0's copy lie outside the 128 bytes mapped at", 1 << 20},
			{"ScatterPastTheMapping", [](unsigned char *host) { kordo_dist_scatter(host, Mapped + 1, 0, 0); },
				"kordo_dist_scatter: bytes [0, 129) of device 0's copy lie outside the 128 bytes mapped at", 1 << 20},
			{"CopyBetweenOnTheBroadcaster", [](unsigned char *) {
				broadcaster()->copy_between(nullptr, 0, nullptr, 1, 8, nullptr);
			}, "The broadcaster does not copy between devices", 1 << 20},
			// An assertion alone let an optimised build read the table's end.
			{"BroadcastTaskOverAnUnmappedSymbol", [](unsigned char *) {
				static std::atomic<int> parts(0);
				static std::atomic<int> disposals(0);
				submit(broadcastType(), incrementing(unmappedHost(), 16, parts, disposals));
				waitFor([]() { return false; }, std::chrono::seconds(60));
			}, "Broadcast task broadcast-test: symbol 0 at " + hex(unmappedHost()) + " is not a mapped address", 1 << 20},
		};
		return table;
	}

	class FatalMisuse : public ::testing::TestWithParam<Misuse> {
	};

	TEST_P(FatalMisuse, EndsTheProcessNamingIt)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		const Misuse &misused = GetParam();
		EXPECT_DEATH(misuse(misused.run, misused.heapBytes), ::testing::HasSubstr(misused.message));
	}

	INSTANTIATE_TEST_SUITE_P(OnThreeMockDevices, FatalMisuse, ::testing::ValuesIn(misuses()),
		[](const ::testing::TestParamInfo<Misuse> &info) { return std::string(info.param.name); });
}
