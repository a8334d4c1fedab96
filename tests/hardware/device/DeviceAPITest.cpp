// The device C interface over mock devices and the real runtime.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DeviceRuntime.hpp"
#include "SpawnedTypesEnvironment.hpp"
#include "kordo/devices.h"

using namespace DeviceTest;

namespace {
	class DeviceAPI : public ::testing::Test {
	protected:
		DeviceRuntime runtime;
		bool running = false;

		void SetUp() override
		{
			MockConfig config;
			running = runtime.start(config);
			if (!running)
				GTEST_SKIP() << "needs two CPUs";
		}

		void TearDown() override
		{
			if (running)
				runtime.stop();
		}

		DeviceDirectory &directory()
		{
			return *DeviceDirectoryInstance::instance;
		}

		//! The entries inside [start, start + length).
		std::vector<DirectoryEntry> entries(void *start, size_t length)
		{
			std::vector<DirectoryEntry> result;
			const uintptr_t first = (uintptr_t) start, last = first + length;
			directory().getIntervalMap().forAll([&](DirectoryEntry &entry) {
				if (entry.getLeft() >= first && entry.getRight() <= last)
					result.push_back(entry);
			});
			return result;
		}
	};

	TEST_F(DeviceAPI, DeviceNumbers)
	{
		EXPECT_EQ(kordo_get_device_num(kordo_fpga_device), 2);
		EXPECT_EQ(kordo_get_device_num(kordo_broadcaster_device), 1);
		EXPECT_EQ(kordo_get_device_num(kordo_cuda_device), 0);
		EXPECT_EQ(kordo_get_device_num((kordo_device_t) 42), 0);
		EXPECT_EQ(kordo_get_device_num(kordo_host_device), (int) HardwareInfo::getComputePlaceCount(kordo_host_device));
	}

	// An unknown region gets entries, valid on the host and marked; the next
	// taskwait keeps them once.
	TEST_F(DeviceAPI, NoFlushOnAnUnknownRegion)
	{
		std::vector<char> data(200);
		kordo_set_noflush(data.data(), data.size());
		std::vector<DirectoryEntry> marked = entries(data.data(), data.size());
		ASSERT_EQ(marked.size(), 1u);
		EXPECT_TRUE(marked[0].getNoFlush());
		EXPECT_TRUE(marked[0].isValid(0));
		EXPECT_EQ(marked[0].getSize(), data.size());

		// A taskwait over the region from a task.
		ASSERT_TRUE(runAsTask([&]() {
			static WorkType readerType(kordo_host_device, 1);
			Work *work = new Work();
			work->accesses = {{READ_ACCESS_TYPE, data.data(), data.size(), 0}};
			submit(readerType, work);
			kordo_taskwait("noflush test");
		}));
		marked = entries(data.data(), data.size());
		ASSERT_EQ(marked.size(), 1u);
		EXPECT_FALSE(marked[0].getNoFlush());
	}

	// A device home receives the data at the taskwait, and the entries stay.
	TEST_F(DeviceAPI, SetHomeCopiesThereAtTheTaskwait)
	{
		std::vector<long> data(128);
		for (size_t i = 0; i < data.size(); i++)
			data[i] = (long) i * 3;
		ASSERT_TRUE(runAsTask([&]() {
			kordo_set_home(kordo_fpga_device, 1, data.data(), data.size() * sizeof(long));
			kordo_taskwait("set home test");
		}));
		EXPECT_EQ(mock(1)->copiesIn, 1);
		EXPECT_EQ(mock(0)->copies(), 0);
		std::vector<DirectoryEntry> homed = entries(data.data(), data.size() * sizeof(long));
		ASSERT_EQ(homed.size(), 1u);
		const int handle = mock(1)->getDirectoryHandler();
		EXPECT_EQ(homed[0].getHome(), handle);
		EXPECT_TRUE(homed[0].isValid(handle));
		EXPECT_FALSE(homed[0].isValid(0));
		const long *onDevice = (const long *) homed[0].getTranslation(handle, (uintptr_t) data.data());
		EXPECT_TRUE(mock(1)->heap().contains(onDevice));
		EXPECT_EQ(memcmp(onDevice, data.data(), data.size() * sizeof(long)), 0);
	}

	// The copy runs after the region's earlier writer and leaves a valid
	// device copy; an observer that depends on it (without symbols, so
	// without touching the directory) sees both.
	TEST_F(DeviceAPI, DeviceMemcpyIsOrderedAfterTheWriter)
	{
		static WorkType writerType(kordo_host_device, 1);
		static WorkType observerType(kordo_host_device, 0);
		std::vector<int> data(256, 0);
		const size_t bytes = data.size() * sizeof(int);
		bool validOnDevice = false, deviceHasValue = false;
		ASSERT_TRUE(runAsTask([&]() {
			Work *writer = new Work();
			writer->accesses = {{WRITE_ACCESS_TYPE, data.data(), bytes, 0}};
			writer->body = [&data](kordo_address_translation_entry_t *) {
				// Long enough that an unordered copy would see zeros.
				kordo_wait_for(20000);
				std::fill(data.begin(), data.end(), 5);
			};
			submit(writerType, writer);
			kordo_device_memcpy(kordo_fpga_device, 0, data.data(), bytes);

			Work *observer = new Work();
			observer->accesses = {{WRITE_ACCESS_TYPE, data.data(), bytes, -1}};
			observer->body = [&](kordo_address_translation_entry_t *) {
				const int handle = mock(0)->getDirectoryHandler();
				std::vector<DirectoryEntry> copies = entries(data.data(), bytes);
				validOnDevice = !copies.empty();
				for (const DirectoryEntry &entry : copies) {
					validOnDevice = validOnDevice && entry.isValid(handle);
					const int *device = (const int *) entry.getTranslation(handle, entry.getLeft());
					deviceHasValue = (device[0] == 5);
				}
			};
			submit(observerType, observer);
			kordo_taskwait("memcpy test");
		}));
		EXPECT_TRUE(validOnDevice);
		EXPECT_TRUE(deviceHasValue);
		EXPECT_EQ(mock(0)->copiesIn, 1);
	}

	// Outside a task and with a device number the type lacks, the calls end
	// the process with their messages (also in the optimised variant: the
	// C program's test runs it there).
	TEST_F(DeviceAPI, MisuseIsFatal)
	{
		::testing::FLAGS_gtest_death_test_style = "threadsafe";
		int data = 0;
		EXPECT_DEATH(kordo_device_memcpy(kordo_fpga_device, 0, &data, sizeof(data)), "kordo_device_memcpy must be called from inside a task");
		EXPECT_DEATH(kordo_set_home(kordo_fpga_device, 0, &data, sizeof(data)), "kordo_set_home must be called from inside a task");
	}
}
