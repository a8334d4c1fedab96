// The device directory over the host and two mock devices, driven by hand:
// the test registers symbols on plain streams and services them itself,
// and plays the taskwait service where a case needs one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "hardware/device/HostAccelerator.hpp"
#include "hardware/device/MockDevices.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "tasks/SymbolRepresentation.hpp"

using namespace DeviceTest;

namespace {
	typedef AcceleratorStream::predicate_t predicate_t;

	struct Access {
		void *start;
		size_t length;
		DataAccessType type;
	};

	class DirectoryTest : public ::testing::Test {
	protected:
		MockConfig config;
		HostAccelerator host;
		MockAccelerator device0{0, config};
		MockAccelerator device1{1, config};
		DeviceDirectory directory{{&host, &device0, &device1}};
		alignas(64) unsigned char data[1024];

		DirectoryTest()
		{
			for (size_t i = 0; i < sizeof(data); i++)
				data[i] = (unsigned char) i;
		}

		//! One symbol per access.
		static std::vector<SymbolRepresentation> symbolsOf(const std::vector<Access> &accesses)
		{
			std::vector<SymbolRepresentation> symbols(accesses.size());
			for (size_t i = 0; i < accesses.size(); i++)
				symbols[i].addDataAccess(DataAccessRegion(accesses[i].start, accesses[i].length), accesses[i].type);
			return symbols;
		}

		static void drain(AcceleratorStream &stream)
		{
			for (int pass = 0; stream.streamPendingExecutors(); pass++) {
				ASSERT_LT(pass, 10000) << "the stream never drains";
				stream.streamServiceLoop();
			}
		}

		//! A task on accelerator: registration, then its body after the
		//! queued work, run to the end.  The body gets the symbols.
		void runTask(Accelerator &accelerator, const std::vector<Access> &accesses,
			std::function<void(std::vector<SymbolRepresentation> &)> body = nullptr)
		{
			std::vector<SymbolRepresentation> symbols = symbolsOf(accesses);
			AcceleratorStream stream;
			directory.register_regions(viewOf(symbols), &accelerator, &stream, nullptr);
			stream.addOperation(predicate_t([&]() -> bool {
				if (body)
					body(symbols);
				return true;
			}));
			drain(stream);
		}

		//! Where symbol's bytes at host address lie on its accelerator.
		template <typename T>
		static T *onDevice(SymbolRepresentation &symbol, T *host)
		{
			return (T *) symbol.getSymbolTranslation()->getTranslation((uintptr_t) host);
		}

		//! The state of the entries of [start, start + length) at handle.
		std::vector<DirectoryEntry::STATUS> statuses(void *start, size_t length, int handle)
		{
			std::vector<DirectoryEntry::STATUS> result;
			const uintptr_t first = (uintptr_t) start, last = first + length;
			directory.getIntervalMap().forAll([&](DirectoryEntry &entry) {
				if (entry.getLeft() >= first && entry.getRight() <= last)
					result.push_back(entry.getStatus(handle));
			});
			return result;
		}

		//! A device task that writes value over the region.
		void deviceWrites(MockAccelerator &device, void *start, size_t length, unsigned char value)
		{
			runTask(device, {{start, length, WRITE_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &symbols) {
				memset(onDevice(symbols[0], (unsigned char *) start), value, length);
			});
		}
	};

	// The handles follow the accelerator list: the host first.
	TEST_F(DirectoryTest, HandlesByPosition)
	{
		EXPECT_EQ(host.getDirectoryHandler(), 0);
		EXPECT_EQ(device0.getDirectoryHandler(), 1);
		EXPECT_EQ(device1.getDirectoryHandler(), 2);
		EXPECT_EQ(directory.getHandles(kordo_fpga_device), (std::vector<int>{1, 2}));
		EXPECT_EQ(directory.getHandles(kordo_host_device), (std::vector<int>{0}));
		EXPECT_EQ(directory.getAcceleratorByHandle(2), &device1);
	}

	// A host read after a device write gets the copy out before its body;
	// both locations are valid after it.
	TEST_F(DirectoryTest, HostReadAfterDeviceWriteCopiesOutBeforeTheBody)
	{
		deviceWrites(device0, data, 256, 0xab);
		EXPECT_NE(data[0], 0xab);
		EXPECT_EQ(device0.copies(), 0);

		bool sawDeviceData = false;
		runTask(host, {{data, 256, READ_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &) {
			sawDeviceData = (data[0] == 0xab && data[255] == 0xab);
		});
		EXPECT_TRUE(sawDeviceData);
		EXPECT_EQ(device0.copiesOut, 1);
		EXPECT_EQ(device0.bytesCopied, 256);
		EXPECT_EQ(statuses(data, 256, 0), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		EXPECT_EQ(statuses(data, 256, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		EXPECT_EQ(data[256], (unsigned char) 256);
	}

	// The second reader on a device waits for the first one's copy instead
	// of copying again.
	TEST_F(DirectoryTest, TwoReadersOnOneDeviceCopyOnce)
	{
		std::vector<SymbolRepresentation> first = symbolsOf({{data, 128, READ_ACCESS_TYPE}});
		std::vector<SymbolRepresentation> second = symbolsOf({{data, 128, READ_ACCESS_TYPE}});
		AcceleratorStream firstStream, secondStream;
		directory.register_regions(viewOf(first), &device0, &firstStream, nullptr);
		EXPECT_EQ(statuses(data, 128, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::PENDING_TO_VALID}));
		directory.register_regions(viewOf(second), &device0, &secondStream, nullptr);

		for (int pass = 0; pass < 10; pass++)
			secondStream.streamServiceLoop();
		EXPECT_TRUE(secondStream.streamPendingExecutors());
		drain(firstStream);
		drain(secondStream);
		EXPECT_EQ(device0.copiesIn, 1);
		EXPECT_EQ(first[0].getSymbolTranslation(), second[0].getSymbolTranslation());
		EXPECT_EQ(memcmp(onDevice(second[0], data), data, 128), 0);
	}

	// Writing makes no copy, anywhere.
	TEST_F(DirectoryTest, WriteOnlyAccessCopiesNothing)
	{
		deviceWrites(device0, data, 64, 1);
		deviceWrites(device1, data, 64, 2);
		runTask(host, {{data, 64, WRITE_ACCESS_TYPE}});
		EXPECT_EQ(device0.copies() + device1.copies(), 0);
		EXPECT_EQ(statuses(data, 64, 0), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		EXPECT_EQ(statuses(data, 64, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::INVALID}));
	}

	// Data modified on one device reaches the other straight, device to
	// device.
	TEST_F(DirectoryTest, DeviceToDeviceCopy)
	{
		deviceWrites(device0, data, 64, 7);
		bool saw = false;
		runTask(device1, {{data, 64, READ_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &symbols) {
			saw = (*onDevice(symbols[0], data) == 7);
		});
		EXPECT_TRUE(saw);
		EXPECT_EQ(device1.copiesBetween, 1);
		EXPECT_EQ(device0.copies() + device1.copiesIn + device1.copiesOut, 0);
	}

	// A symbol that outgrew its allocation gets a new one; what only the old
	// one held comes home first, both what the device modified and what a
	// device home kept after a taskwait.
	TEST_F(DirectoryTest, GrownSymbolBringsTheOldDataHome)
	{
		// Modified on the device.
		std::shared_ptr<DeviceAllocation> small;
		runTask(device0, {{data, 64, READWRITE_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &symbols) {
			small = symbols[0].getSymbolTranslation();
			memset(onDevice(symbols[0], data), 0x5a, 64);
		});
		ASSERT_EQ(device0.copiesIn, 1);

		bool sawOldData = false, sawHostData = false;
		std::shared_ptr<DeviceAllocation> grown;
		runTask(device0, {{data, 128, READ_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &symbols) {
			grown = symbols[0].getSymbolTranslation();
			sawOldData = (*onDevice(symbols[0], &data[63]) == 0x5a);
			sawHostData = (*onDevice(symbols[0], &data[64]) == 64);
		});
		EXPECT_NE(grown, small);
		EXPECT_TRUE(sawOldData);
		EXPECT_TRUE(sawHostData);
		EXPECT_EQ(device0.copiesOut, 1);
		EXPECT_EQ(data[0], 0x5a);

		// Only valid there, after a taskwait to a device home.
		directory.setHome(DataAccessRegion(&data[512], 64), 2);
		deviceWrites(device1, &data[512], 64, 0x33);
		bool released = false;
		directory.taskwait(DataAccessRegion(&data[512], 64), [&released]() { released = true; });
		EXPECT_TRUE(released);
		EXPECT_EQ(statuses(&data[512], 64, 0), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::INVALID}));
		bool sawHomeData = false;
		runTask(device1, {{&data[512], 256, READ_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &symbols) {
			sawHomeData = (*onDevice(symbols[0], &data[512]) == 0x33 && *onDevice(symbols[0], &data[600]) == (unsigned char) 600);
		});
		EXPECT_TRUE(sawHomeData);
		EXPECT_EQ(data[512], 0x33);
	}

	// Without data on the devices the choice alternates; with data it
	// follows the bytes.
	TEST_F(DirectoryTest, AffinityAlternatesThenFollowsTheBytes)
	{
		std::vector<SymbolRepresentation> reader = symbolsOf({{data, 256, READ_ACCESS_TYPE}});
		EXPECT_EQ(directory.computeAffininty(viewOf(reader), kordo_fpga_device), 0) << "empty directory";

		runTask(host, {{data, 256, READ_ACCESS_TYPE}});
		std::vector<int> choices;
		for (int i = 0; i < 4; i++)
			choices.push_back(directory.computeAffininty(viewOf(reader), kordo_fpga_device));
		EXPECT_NE(choices[0], choices[1]);
		EXPECT_EQ(choices[0], choices[2]);
		EXPECT_EQ(choices[1], choices[3]);

		deviceWrites(device0, data, 64, 1);
		deviceWrites(device1, &data[64], 128, 2);
		EXPECT_EQ(directory.computeAffininty(viewOf(reader), kordo_fpga_device), 1);
		std::vector<SymbolRepresentation> head = symbolsOf({{data, 64, READWRITE_ACCESS_TYPE}});
		EXPECT_EQ(directory.computeAffininty(viewOf(head), kordo_fpga_device), 0);
		// Outputs do not count.
		std::vector<SymbolRepresentation> writer = symbolsOf({{&data[64], 128, WRITE_ACCESS_TYPE}});
		const int first = directory.computeAffininty(viewOf(writer), kordo_fpga_device);
		EXPECT_NE(directory.computeAffininty(viewOf(writer), kordo_fpga_device), first);
		// The host type has one accelerator.
		EXPECT_EQ(directory.computeAffininty(viewOf(reader), kordo_host_device), 0);
	}

	// A taskwait on host-homed data brings it home and forgets the region;
	// a no-flush entry survives exactly one taskwait, copied nowhere.
	TEST_F(DirectoryTest, TaskwaitForgetsHostHomedEntriesAndNoFlushOnce)
	{
		deviceWrites(device0, data, 128, 9);
		deviceWrites(device1, &data[128], 128, 8);
		directory.setNoFlush(DataAccessRegion(&data[128], 128));

		int releases = 0;
		directory.taskwait(DataAccessRegion(data, 256), [&releases]() { releases++; });
		EXPECT_EQ(releases, 1);
		EXPECT_EQ(data[0], 9);
		EXPECT_EQ(device0.copiesOut, 1);
		EXPECT_EQ(device1.copiesOut, 0);
		EXPECT_NE(data[128], 8);
		EXPECT_EQ(directory.getIntervalMap().size(), 1u);
		EXPECT_EQ(statuses(&data[128], 128, 2), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));

		directory.taskwait(DataAccessRegion(data, 256), [&releases]() { releases++; });
		EXPECT_EQ(releases, 2);
		EXPECT_EQ(data[128], 8);
		EXPECT_TRUE(directory.getIntervalMap().empty());
		// Nothing is left on the devices.
		EXPECT_EQ(device0.heap().liveBlocks() + device1.heap().liveBlocks(), 0u);
	}

	// A taskwait region that starts and ends inside entries still brings
	// its bytes home, and only those.
	TEST_F(DirectoryTest, TaskwaitInsideAnEntryCopiesItsPartHome)
	{
		deviceWrites(device0, data, 256, 0x77);
		bool released = false;
		directory.taskwait(DataAccessRegion(&data[64], 128), [&released]() { released = true; });
		EXPECT_TRUE(released);
		EXPECT_EQ(data[64], 0x77);
		EXPECT_EQ(data[191], 0x77);
		EXPECT_EQ(data[63], 63);
		EXPECT_EQ(data[192], 192);
		EXPECT_EQ(device0.bytesCopied, 128);
		// The parts outside stay modified on the device.
		EXPECT_EQ(statuses(data, 64, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		EXPECT_EQ(statuses(&data[192], 64, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
	}

	// With a taskwait service running, a taskwait with nothing to bring home
	// releases at once on the calling thread; one with a copy to make, or
	// behind a taskwait still pending, waits for the service.
	TEST_F(DirectoryTest, TaskwaitReleasesAtOnceOnlyWithNothingToWaitFor)
	{
		directory.playTaskwaitService(true);
		runTask(host, {{data, 64, READWRITE_ACCESS_TYPE}});
		bool released = false;
		directory.taskwait(DataAccessRegion(data, 64), [&released]() { released = true; });
		EXPECT_TRUE(released);
		EXPECT_TRUE(directory.getIntervalMap().empty());

		device0.copyDelayPolls = 3;
		deviceWrites(device0, &data[256], 64, 3);
		bool deviceReleased = false, behindReleased = false;
		directory.taskwait(DataAccessRegion(&data[256], 64), [&deviceReleased]() { deviceReleased = true; });
		EXPECT_FALSE(deviceReleased);
		EXPECT_EQ(directory.getPendingTaskwaits(), 1u);
		directory.taskwait(DataAccessRegion(&data[512], 64), [&]() { behindReleased = deviceReleased; });
		EXPECT_EQ(directory.getPendingTaskwaits(), 2u);

		directory.drainTaskwaitStream();
		EXPECT_TRUE(deviceReleased);
		EXPECT_TRUE(behindReleased) << "released in order";
		EXPECT_EQ(data[256], 3);
		EXPECT_EQ(directory.getPendingTaskwaits(), 0u);

		// Once the service does not run, the caller drains the stream.
		directory.playTaskwaitService(false);
		deviceWrites(device0, &data[256], 64, 4);
		deviceReleased = false;
		directory.taskwait(DataAccessRegion(&data[256], 64), [&deviceReleased]() { deviceReleased = true; });
		EXPECT_TRUE(deviceReleased);
		EXPECT_EQ(data[256], 4);
	}

	// The question a caller asks to release many regions together answers
	// as taskwait would act: at once for a region the map does not know or
	// holds valid at home (which it then forgets), not for one with data
	// still on a device or behind a pending taskwait, and then it has moved
	// nothing.
	TEST_F(DirectoryTest, ReleasesAtOnceAnswersAsTaskwaitActs)
	{
		EXPECT_TRUE(directory.releasesAtOnce(DataAccessRegion(data, 64)));
		EXPECT_TRUE(directory.getIntervalMap().empty());

		directory.setHome(DataAccessRegion(data, 64), 0);
		ASSERT_FALSE(directory.getIntervalMap().empty());
		EXPECT_TRUE(directory.releasesAtOnce(DataAccessRegion(data, 64)));
		EXPECT_TRUE(directory.getIntervalMap().empty()) << "flushed, as taskwait does";

		deviceWrites(device0, &data[256], 64, 5);
		EXPECT_FALSE(directory.releasesAtOnce(DataAccessRegion(&data[256], 64)));
		EXPECT_EQ(device0.copiesOut, 0);
		EXPECT_NE(data[256], 5);
		bool released = false;
		directory.taskwait(DataAccessRegion(&data[256], 64), [&released]() { released = true; });
		EXPECT_TRUE(released);
		EXPECT_EQ(data[256], 5);

		directory.playTaskwaitService(true);
		device0.copyDelayPolls = 3;
		deviceWrites(device0, &data[256], 64, 6);
		directory.taskwait(DataAccessRegion(&data[256], 64), []() {});
		ASSERT_EQ(directory.getPendingTaskwaits(), 1u);
		EXPECT_FALSE(directory.releasesAtOnce(DataAccessRegion(&data[512], 64))) << "behind the pending one";
		directory.drainTaskwaitStream();
		EXPECT_EQ(directory.getPendingTaskwaits(), 0u);
		EXPECT_TRUE(directory.releasesAtOnce(DataAccessRegion(&data[512], 64)));
		directory.playTaskwaitService(false);
	}

	// A device home is where a taskwait sends the data, even to a device it
	// has never been on; the entries stay.
	TEST_F(DirectoryTest, TaskwaitCopiesToADeviceHome)
	{
		directory.setHome(DataAccessRegion(data, 128), 2);
		bool released = false;
		directory.taskwait(DataAccessRegion(data, 128), [&released]() { released = true; });
		EXPECT_TRUE(released);
		EXPECT_EQ(device1.copiesIn, 1);
		EXPECT_EQ(statuses(data, 128, 2), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		EXPECT_EQ(statuses(data, 128, 0), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::INVALID}));

		// The host reads it back from its home.
		memset(data, 0, 128);
		runTask(host, {{data, 128, READ_ACCESS_TYPE}});
		EXPECT_EQ(data[100], 100);
	}

	// Device memory runs out: what the device need not keep is freed and the
	// allocation retried; when nothing can go, the fatal text.
	TEST_F(DirectoryTest, OutOfDeviceMemoryFreesUnneededThenFails)
	{
		config.heapBytes = 512;
		MockAccelerator small(0, config);
		HostAccelerator smallHost;
		DeviceDirectory smallDirectory({&smallHost, &small});
		auto run = [&](const std::vector<Access> &accesses) {
			std::vector<SymbolRepresentation> symbols = symbolsOf(accesses);
			AcceleratorStream stream;
			smallDirectory.register_regions(viewOf(symbols), &small, &stream, nullptr);
			drain(stream);
		};

		// Read: the data is on the host too, so the copy may go.
		run({{data, 384, READ_ACCESS_TYPE}});
		EXPECT_EQ(small.heap().usedBytes(), 384u);
		run({{&data[512], 384, READ_ACCESS_TYPE}});
		EXPECT_EQ(small.heap().usedBytes(), 384u);
		EXPECT_EQ(small.heap().liveBlocks(), 1u);

		// Modified there: it must stay, and the next one does not fit.
		run({{&data[512], 384, READWRITE_ACCESS_TYPE}});
		::testing::FLAGS_gtest_death_test_style = "threadsafe";
		EXPECT_DEATH(run({{data, 384, READ_ACCESS_TYPE}}),
			"Device Allocation: Out of space in device memory after already trying to free unused memory");
	}

	// The printed directory, as written by hand (fixed addresses: the host
	// region and the device memory are never touched).
	TEST_F(DirectoryTest, PrintFormat)
	{
		struct FixedDevice : public MockAccelerator {
			FixedDevice(const MockConfig &config) : MockAccelerator(0, config)
			{
			}

			std::pair<void *, bool> accel_allocate(size_t) override
			{
				return std::pair<void *, bool>((void *) 0x80000, true);
			}

			bool accel_free(void *) override
			{
				return true;
			}
		};
		HostAccelerator fixedHost;
		FixedDevice fixed(config);
		DeviceDirectory fixedDirectory({&fixedHost, &fixed});
		{
			std::vector<SymbolRepresentation> symbols = symbolsOf({{(void *) 0x1000, 0x40, WRITE_ACCESS_TYPE}});
			AcceleratorStream stream;
			fixedDirectory.register_regions(viewOf(symbols), &fixed, &stream, nullptr);
		}
		fixedDirectory.setNoFlush(DataAccessRegion((void *) 0x2000, 0x10));

		EXPECT_EQ(fixedDirectory.toString(),
			"BEGIN OF DIR\n"
			"\n"
			"---------[0x1000,0x1040] \t1\n"
			"\t[0] I\tnone\t\n"
			"\t[1] V\t[0x80000,0x80040](count: 1) HOME: 0\t\n"
			"-------------------------------\n"
			"---------[0x2000,0x2010] \t-1\n"
			"\t[0] V\tnone\t\n"
			"\t[1] I\tnone\t\n"
			"-------------------------------\n"
			"END OF DIR\n"
			"\n");
	}
}

namespace {
	// The interleaving: a reader R1 on device 0 queues its copy into
	// allocation A1 (pending); a second reader R2 there reuses A1 and waits
	// for that copy; a third, R3, with a larger symbol, gets allocation A2,
	// which takes A1's place in the entries, and queues a copy of its own.
	// R3's copy lands first and makes the entries valid.  R2 must still
	// wait for the copy into its own allocation, A1, not for the entries.
	TEST_F(DirectoryTest, ReaderWaitsForItsOwnAllocationsCopyRace)
	{
		device0.copyDelayPolls = 2;
		std::vector<SymbolRepresentation> first = symbolsOf({{data, 64, READ_ACCESS_TYPE}});
		std::vector<SymbolRepresentation> second = symbolsOf({{data, 64, READ_ACCESS_TYPE}});
		std::vector<SymbolRepresentation> third = symbolsOf({{data, 128, READ_ACCESS_TYPE}});
		AcceleratorStream firstStream, secondStream, thirdStream;
		directory.register_regions(viewOf(first), &device0, &firstStream, nullptr);
		directory.register_regions(viewOf(second), &device0, &secondStream, nullptr);
		directory.register_regions(viewOf(third), &device0, &thirdStream, nullptr);
		ASSERT_EQ(first[0].getSymbolTranslation(), second[0].getSymbolTranslation());
		ASSERT_NE(first[0].getSymbolTranslation(), third[0].getSymbolTranslation());

		drain(thirdStream);
		EXPECT_EQ(statuses(data, 64, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
		for (int pass = 0; pass < 10; pass++)
			secondStream.streamServiceLoop();
		EXPECT_TRUE(secondStream.streamPendingExecutors()) << "went on before its allocation's copy landed";
		drain(firstStream);
		drain(secondStream);
		EXPECT_EQ(memcmp(onDevice(second[0], data), data, 64), 0);
		// The first copy's marking left the newer allocation's state alone.
		EXPECT_EQ(statuses(data, 64, 1), (std::vector<DirectoryEntry::STATUS>{DirectoryEntry::VALID}));
	}

	// The interleaving: data modified on device 0 in allocation A; a reader
	// on device 1 queues its copy out of A; a reader on device 0 with a
	// larger symbol then replaces A in the entry.  Without a holder of its
	// own the pending copy's source memory went back to the device and the
	// next allocation there overwrote it before the copy ran.
	TEST_F(DirectoryTest, CopySourceReplacedByAnotherReaderRace)
	{
		deviceWrites(device0, data, 64, 0x42);
		std::vector<SymbolRepresentation> remote = symbolsOf({{data, 64, READ_ACCESS_TYPE}});
		AcceleratorStream remoteStream;
		directory.register_regions(viewOf(remote), &device1, &remoteStream, nullptr);

		runTask(device0, {{data, 128, READ_ACCESS_TYPE}});
		// A later allocation of device 0, where A would be free again.
		deviceWrites(device0, &data[512], 64, 0xee);

		drain(remoteStream);
		EXPECT_EQ(*onDevice(remote[0], data), 0x42);
		EXPECT_EQ(*onDevice(remote[0], &data[63]), 0x42);
	}

	// The interleaving: data modified on device 0; a reader there with a
	// larger symbol registers (its stream not serviced yet), and a host
	// reader follows at once.  The host may be marked valid only once the
	// data is there: the host reader must see the device's bytes.
	TEST_F(DirectoryTest, HostReaderAfterGrownSymbolRace)
	{
		deviceWrites(device0, data, 64, 0x61);
		std::vector<SymbolRepresentation> grown = symbolsOf({{data, 128, READ_ACCESS_TYPE}});
		AcceleratorStream grownStream;
		directory.register_regions(viewOf(grown), &device0, &grownStream, nullptr);

		bool sawDeviceData = false;
		runTask(host, {{data, 64, READ_ACCESS_TYPE}}, [&](std::vector<SymbolRepresentation> &) {
			sawDeviceData = (data[0] == 0x61 && data[63] == 0x61);
		});
		EXPECT_TRUE(sawDeviceData);
		drain(grownStream);
		EXPECT_EQ(*onDevice(grown[0], &data[10]), 0x61);
	}

	// The interleaving: data modified on device 0; a host reader registers,
	// its copy home not yet run; a reader on device 0 with a larger symbol
	// then replaces the old allocation.  The bytes come home once: a second
	// copy wrote them again under the host reader once the first had landed
	// (a data race under ThreadSanitizer in the coherence stress test).
	TEST_F(DirectoryTest, GrownSymbolAfterHostReaderCopiesHomeOnceRace)
	{
		deviceWrites(device0, data, 64, 0x61);
		std::vector<SymbolRepresentation> hostReader = symbolsOf({{data, 64, READ_ACCESS_TYPE}});
		AcceleratorStream hostStream;
		directory.register_regions(viewOf(hostReader), &host, &hostStream, nullptr);

		std::vector<SymbolRepresentation> grown = symbolsOf({{data, 128, READ_ACCESS_TYPE}});
		AcceleratorStream grownStream;
		std::atomic<bool> registered{false};
		// The registration waits for the host reader's copy, which only this
		// thread's servicing advances.
		std::thread device([&]() {
			directory.register_regions(viewOf(grown), &device0, &grownStream, nullptr);
			registered = true;
		});
		const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
		while (!registered && std::chrono::steady_clock::now() < giveUp)
			std::this_thread::yield();
		EXPECT_EQ(device0.copiesOut, 0) << "copied home while the host reader's copy was pending";
		drain(hostStream);
		device.join();
		EXPECT_EQ(device0.copiesOut, 1);
		EXPECT_TRUE(data[0] == 0x61 && data[63] == 0x61);
		drain(grownStream);
		EXPECT_EQ(*onDevice(grown[0], &data[10]), 0x61);
		EXPECT_EQ(*onDevice(grown[0], &data[64]), 64);
	}
}
