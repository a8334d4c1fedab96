// The driver's core under threads: the open limits hold with every check and
// increment racing, and one holder's threads share its buffer registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "BlockBuilder.hpp"
#include "FakeHost.hpp"
#include "core.h"
#include "support/EmulatedTestBuild.hpp"

using fpga_test::FakeHost;

namespace {

constexpr unsigned Threads = 8;
const unsigned Rounds = EmulatedTestBuild ? 200 : 2000;

class CoreStressTest : public ::testing::Test {
protected:
	FakeHost _host;
	vf_driver _drv;

	void SetUp() override
	{
		vf_init(&_drv, &FakeHost::Operations, &_host, FakeHost::PageSize);
		const std::vector<uint8_t> bytes =
			fpga_test::BlockBuilder().accCount(1).cmdIn(0xA0000000, 64).managedRstn(0xA0040000).bytes();
		_host.addRegion(FakeHost::BitinfoAddress, BITINFO_SIZE);
		memcpy(_host.memory(FakeHost::BitinfoAddress), bytes.data(), BITINFO_SIZE);
		_host._lookups["bitstreaminfo"] = FakeHost::Lookup{0, FakeHost::BitinfoAddress, BITINFO_SIZE};
		ASSERT_EQ(vf_probe(&_drv), 0);
	}
	void TearDown() override
	{
		vf_remove(&_drv);
		vf_destroy(&_drv);
	}

	template <typename Work>
	void run(Work work)
	{
		std::vector<std::thread> threads;
		for (unsigned t = 0; t < Threads; ++t)
			threads.emplace_back(work, t);
		for (std::thread &thread : threads)
			thread.join();
	}
};

// Threads open a device of limit 1 through the core, and take bitinfo's
// counter with a limit of 3 (1000 holders would never meet), at once: never
// more holders than the limit, and every refusal is -EBUSY.
TEST_F(CoreStressTest, OpenLimitsHoldUnderRacingOpens)
{
	struct Target {
		vf_device _dev;
		int _limit;
		std::atomic<int> _holders{0};
		std::atomic<int> _most{0};
	};
	Target targets[2];
	targets[0]._dev = VF_CMD_IN_QUEUE;
	targets[0]._limit = 1;
	targets[1]._dev = VF_BITINFO;
	targets[1]._limit = 3;
	std::atomic<unsigned> wrong{0}, opened{0};
	run([&](unsigned t) {
		for (unsigned round = 0; round < Rounds; ++round) {
			Target &target = targets[(t + round) % 2];
			const int result = (target._dev == VF_BITINFO)
				? (vf_counter_inc_below(&_drv.opens[VF_BITINFO], target._limit) ? 0 : -EBUSY)
				: vf_open(&_drv, target._dev);
			if (result == -EBUSY)
				continue;
			if (result != 0) {
				wrong.fetch_add(1);
				continue;
			}
			opened.fetch_add(1);
			const int holders = target._holders.fetch_add(1) + 1;
			int most = target._most.load();
			while (holders > most && !target._most.compare_exchange_weak(most, holders)) {
			}
			target._holders.fetch_sub(1);
			if (target._dev == VF_BITINFO)
				vf_counter_dec_positive(&_drv.opens[VF_BITINFO]);
			else if (vf_release(&_drv, target._dev) != 0)
				wrong.fetch_add(1);
		}
	});
	EXPECT_EQ(wrong.load(), 0u);
	EXPECT_GT(opened.load(), 0u);
	for (Target &target : targets) {
		EXPECT_LE(target._most.load(), target._limit) << vf_device_name(target._dev);
		EXPECT_EQ(vf_counter_read(&_drv.opens[target._dev]), 0);
	}
}

// The holder's threads map, look up, release and unmap buffers at once,
// while others ask for the last buffer and its address: every answer is one
// the registry gave, and every buffer goes back once.
TEST_F(CoreStressTest, ThreadsShareTheBufferRegistry)
{
	ASSERT_EQ(vf_open(&_drv, VF_SKARN_MEM), 0);
	std::atomic<unsigned> wrong{0};
	run([&](unsigned t) {
		for (unsigned round = 0; round < Rounds / 4; ++round) {
			if (t % 4 == 3) {
				// A reader of whatever buffer is the last one.
				uint32_t word = 0;
				const long last = vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_GET_LAST_KERN_BUFF, &word);
				if (last == 0) {
					const long address = vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_GET_DMA_ADDRESS, &word);
					if (address != 0 && address != -EINVAL)
						wrong.fetch_add(1);
				} else if (last != -EFAULT) {
					wrong.fetch_add(1);
				}
				continue;
			}
			vf_vma vma{};
			vma.length = FakeHost::PageSize * (1 + t % 3);
			vma.flags = VF_VMA_SHARED | VF_VMA_WRITE | VF_VMA_MAYWRITE;
			if (vf_mmap(&_drv, VF_SKARN_MEM, &vma) != 0) {
				wrong.fetch_add(1);
				continue;
			}
			const vf_buffer *buffer = static_cast<const vf_buffer *>(vma.private_data);
			uint32_t word = buffer->handle;
			if (vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_GET_DMA_ADDRESS, &word) != 0 || word == 0)
				wrong.fetch_add(1);
			// Half release before the unmap, half after it.
			if (round % 2 == 1)
				vf_vma_close(&_drv, vma.private_data);
			word = buffer->handle;
			if (round % 2 == 0) {
				if (vf_ioctl(&_drv, VF_SKARN_MEM, VF_SKARNMEM_RELEASE_KERN_BUFF, &word)
						!= static_cast<long>(vma.length))
					wrong.fetch_add(1);
				vf_vma_close(&_drv, vma.private_data);
			}
		}
	});
	EXPECT_EQ(wrong.load(), 0u);
	// The buffers unmapped but not released go with the holder.
	EXPECT_EQ(vf_release(&_drv, VF_SKARN_MEM), 0);
	EXPECT_EQ(_host._liveBuffers, 0);
	EXPECT_TRUE(_host._dma.empty());
}

} // namespace
