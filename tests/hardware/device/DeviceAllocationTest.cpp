// Device allocations: translation, and the device memory going back with
// the last holder, and never for a null device start.

#include <gtest/gtest.h>

#include <memory>

#include "hardware/device/DeviceAllocation.hpp"
#include "hardware/device/MockDevices.hpp"

using namespace DeviceTest;

namespace {
	TEST(DeviceAllocation, NullDeviceStartNeverReleases)
	{
		int released = 0;
		{
			DeviceAllocation allocation(DataAccessRegion((void *) 0x1000, 64), DataAccessRegion(nullptr, 64), [&released]() { released++; });
		}
		EXPECT_EQ(released, 0);
		{
			DeviceAllocation allocation(DataAccessRegion((void *) 0x1000, 64), DataAccessRegion((void *) 0x9000, 64), [&released]() { released++; });
		}
		EXPECT_EQ(released, 1);
	}

	// The host start maps to the device start and the host end to the
	// device end.
	TEST(DeviceAllocation, TranslationAtBothEnds)
	{
		DeviceAllocation allocation(DataAccessRegion((void *) 0x1000, 0x100), DataAccessRegion((void *) 0x70000, 0x100), nullptr);
		EXPECT_EQ(allocation.getTranslation(allocation.getHostBase()), allocation.getDeviceBase());
		EXPECT_EQ(allocation.getTranslation(allocation.getHostEnd()), allocation.getDeviceEnd());
		EXPECT_EQ(allocation.getTranslation((uintptr_t) 0x1010), (uintptr_t) 0x70010);
		EXPECT_EQ(allocation.getTranslation(DataAccessRegion((void *) 0x1020, 4)), (uintptr_t) 0x70020);
		EXPECT_EQ(allocation.getDeviceEnd(), (uintptr_t) 0x70100);
	}

	// Through an accelerator: the device memory stays while any holder
	// (an entry, a symbol, a stream operation) keeps the record.
	TEST(DeviceAllocation, LastHolderFreesTheDeviceMemory)
	{
		MockConfig config;
		MockAccelerator device(0, config);
		char host[256];
		Accelerator::allocation_result_t result = device.createNewDeviceAllocation(DataAccessRegion(host, sizeof(host)));
		ASSERT_TRUE(result.second);
		EXPECT_EQ(device.heap().liveBlocks(), 1u);
		EXPECT_TRUE(device.heap().contains((void *) result.first->getDeviceBase()));
		EXPECT_EQ(result.first->getHostRegion(), DataAccessRegion(host, sizeof(host)));

		std::shared_ptr<DeviceAllocation> entry = result.first, symbol = result.first;
		result.first.reset();
		entry.reset();
		EXPECT_EQ(device.heap().liveBlocks(), 1u);
		const long activations = device.activations;
		symbol.reset();
		EXPECT_EQ(device.heap().liveBlocks(), 0u);
		// The device is made current before its memory goes back.
		EXPECT_EQ(device.activations, activations + 1);

		// No room: no allocation and a failure.
		config.heapBytes = 64;
		MockAccelerator small(1, config);
		EXPECT_FALSE(small.createNewDeviceAllocation(DataAccessRegion(host, sizeof(host))).second);
	}
}
