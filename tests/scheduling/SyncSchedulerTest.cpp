/*
 * Checks, from a single thread, how tasks travel through the synchronised schedulers: addReadyTask
 * puts them in a bounded add queue, and a drain moves them to the ready queues, from which
 * getReadyTask answers. The two schedulers defined here look up compute places in the test's own
 * vectors. The host one also stops serving after one pass and records each outcome, which makes
 * the order of deliveries and callbacks exact. The rounding helpers of SchedulerSupport are
 * checked on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SchedulerTestSupport.hpp"
#include "hardware/places/CPU.hpp"
#include "scheduling/SchedulerSupport.hpp"
#include "scheduling/schedulers/DeviceScheduler.hpp"
#include "scheduling/schedulers/HostScheduler.hpp"

namespace {
	// With one queue there is no other node to compare with, so the distances can stay null.
	HostQueueLayout singleQueue()
	{
		HostQueueLayout layout;
		layout._numQueues = 1;
		layout._distances = nullptr;
		return layout;
	}

	// The host scheduler over the test's CPUs, recording what it would ask
	// of the CPU manager; servers leave after one pass.
	class RecordingHostScheduler : public HostScheduler {
		// A reference, not a copy: the vector must outlive the scheduler, so tests declare it
		// first.
		std::vector<std::unique_ptr<CPU>> &_cpus;

	public:
		std::vector<size_t> _requests;

		RecordingHostScheduler(std::vector<std::unique_ptr<CPU>> &cpus, size_t numaPlaces = 1) :
			HostScheduler(cpus.size(), FIFO_POLICY, true, singleQueue(), numaPlaces, 0),
			_cpus(cpus)
		{
		}

		ComputePlace *getComputePlace(uint64_t index) const override
		{
			return _cpus[index].get();
		}

		// With false, the only thread could keep serving while it waits for a task that nobody
		// else will add.
		bool mustStopServingTasks(ComputePlace *) const override
		{
			return true;
		}

		// Records 2 for a server that leaves with a task and 1 for one that leaves empty-handed,
		// so a test can compare the whole sequence.
		void postServingTasks(ComputePlace *, Task *task) override
		{
			_requests.push_back(task != nullptr ? 2 : 1);
		}
	};

	class FakeDevicePlace : public ComputePlace {
	public:
		FakeDevicePlace(int index) : ComputePlace(index, kordo_fpga_device)
		{
		}
	};

	class TestDeviceScheduler : public DeviceScheduler {
		std::vector<std::unique_ptr<FakeDevicePlace>> &_places;

	public:
		TestDeviceScheduler(std::vector<std::unique_ptr<FakeDevicePlace>> &places) :
			DeviceScheduler(places.size(), FIFO_POLICY, true, kordo_fpga_device, "FPGADeviceScheduler", 1, 0),
			_places(places)
		{
		}

		ComputePlace *getComputePlace(uint64_t index) const override
		{
			return _places[index].get();
		}
	};

	std::vector<std::unique_ptr<CPU>> makeCPUs(size_t count)
	{
		std::vector<std::unique_ptr<CPU>> cpus;
		for (size_t i = 0; i < count; ++i)
			cpus.emplace_back(new CPU(0, i, 0));
		return cpus;
	}
}

TEST(SchedulerSupportTest, Rounding)
{
	struct Case {
		uint64_t _x, _pow2;
	};
	for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{6, 8}, Case{8, 8}, Case{9, 16}, Case{1000, 1024}}) {
		EXPECT_EQ(SchedulerSupport::roundToNextPowOf2(c._x), c._pow2) << c._x;
		EXPECT_TRUE(SchedulerSupport::isPowOf2(c._pow2));
	}
	EXPECT_FALSE(SchedulerSupport::isPowOf2(0));
	EXPECT_FALSE(SchedulerSupport::isPowOf2(6));
	EXPECT_EQ(SchedulerSupport::roundup(10, 4), 12u);
}

TEST(SyncSchedulerTest, AddQueuesSizedByComputePlaces)
{
	struct Case {
		size_t _cpus, _numaPlaces, _capacity;
	};
	// The capacities equal four per CPU, rounded up to a power of two: 6 CPUs give 24, hence 32,
	// while 4 give 16 whatever the number of NUMA places.
	for (Case c : {Case{1, 1, 4}, Case{6, 1, 32}, Case{4, 3, 16}}) {
		std::vector<std::unique_ptr<CPU>> cpus = makeCPUs(c._cpus);
		RecordingHostScheduler scheduler(cpus, c._numaPlaces);
		EXPECT_EQ(scheduler.getAddQueueCapacity(), c._capacity);
		// One add queue per NUMA place, plus one for producers that have no compute place.
		EXPECT_EQ(scheduler.getNumAddQueues(), c._numaPlaces + 1);
	}
}

TEST(SyncSchedulerTest, FullAddQueueIsDrainedByTheProducer)
{
	std::vector<std::unique_ptr<CPU>> cpus = makeCPUs(1);
	TestTasks factory;
	RecordingHostScheduler scheduler(cpus);
	ReadyQueue *ready = scheduler.getUnsyncScheduler()->getQueue(0);

	std::vector<Task *> tasks = factory.makeMany(5);
	for (size_t i = 0; i < 4; ++i)
		scheduler.addReadyTask(tasks[i], cpus[0].get(), NO_HINT);
	// One CPU gives a capacity of 4, so all four tasks still wait in the add queue.
	EXPECT_EQ(ready->getNumReadyTasks(), 0u);

	// The fifth finds the queue full and the lock free.
	scheduler.addReadyTask(tasks[4], cpus[0].get(), NO_HINT);
	// Four, not five: the producer drained the queue and then put its own task into it.
	EXPECT_EQ(ready->getNumReadyTasks(), 4u);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(tasks[i]->getComputePlace(), nullptr);

	for (Task *task : tasks)
		EXPECT_EQ(scheduler.getReadyTask(cpus[0].get()), task);
	EXPECT_EQ(scheduler.getReadyTask(cpus[0].get()), nullptr);
	EXPECT_EQ(scheduler._requests, (std::vector<size_t>{2, 2, 2, 2, 2, 1}));
}

TEST(SyncSchedulerTest, TaskWithoutComputePlaceReachesTheReadyQueues)
{
	std::vector<std::unique_ptr<CPU>> cpus = makeCPUs(2);
	TestTasks factory;
	RecordingHostScheduler scheduler(cpus);

	Task *task = factory.make();
	scheduler.addReadyTask(task, nullptr, UNBLOCKED_TASK_HINT);
	EXPECT_EQ(task->getSchedulingHint(), UNBLOCKED_TASK_HINT);
	EXPECT_EQ(scheduler.getReadyTask(cpus[1].get()), task);
	EXPECT_FALSE(scheduler.isServingTasks());
}

TEST(SyncSchedulerTest, DeviceTasksGoToTheirDeviceQueues)
{
	std::vector<std::unique_ptr<FakeDevicePlace>> places;
	for (int i = 0; i < 2; ++i)
		places.emplace_back(new FakeDevicePlace(i));
	TestTasks factory;
	TestDeviceScheduler scheduler(places);
	EXPECT_EQ(scheduler.getDeviceType(), kordo_fpga_device);

	Task *forOne = factory.make(0, 0, kordo_fpga_device, 1);
	Task *forZero = factory.make(0, 0, kordo_fpga_device, 0);
	// Device 1's task goes in first, so a queue shared by both devices would hand it to device 0.
	scheduler.addReadyTask(forOne, nullptr, NO_HINT);
	scheduler.addReadyTask(forZero, nullptr, NO_HINT);

	// One pass each: device 0 never sees device 1's task.
	EXPECT_EQ(scheduler.getReadyTask(places[0].get()), forZero);
	EXPECT_EQ(scheduler.getReadyTask(places[0].get()), nullptr);
	EXPECT_EQ(scheduler.getReadyTask(places[1].get()), forOne);
}
