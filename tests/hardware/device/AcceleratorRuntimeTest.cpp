// The accelerator base on mock devices with the real runtime: tasks reach
// the devices through the scheduler and the devices' own services.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "DeviceRuntime.hpp"
#include "SpawnedTypesEnvironment.hpp"

using namespace DeviceTest;

namespace {
	class AcceleratorRuntime : public ::testing::Test {
	protected:
		DeviceRuntime runtime;
		bool running = false;

		bool start(const MockConfig &config)
		{
			running = runtime.start(config);
			return running;
		}

		void TearDown() override
		{
			if (running)
				runtime.stop();
		}
	};

	// Without streams a service never asks the scheduler for a task; with
	// one it does.
	TEST_F(AcceleratorRuntime, ZeroStreamsNeverAskForTasks)
	{
		for (uint32_t streams : {0u, 1u}) {
			MockConfig config;
			config.devices = 1;
			config.streams = streams;
			if (!start(config))
				GTEST_SKIP() << "needs two CPUs";
			// Many passes of the polling period.
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
			const long asks = runtime.spy->asks(mock(0)->getComputePlace());
			if (streams == 0)
				EXPECT_EQ(asks, 0);
			else
				EXPECT_GT(asks, 0);
			runtime.stop();
			running = false;
		}
	}

	// With its only stream busy a device takes no new task; the task's
	// finish runs after its earlier operations (copy, body), and only then
	// is the stream free for the next task.
	TEST_F(AcceleratorRuntime, BusyStreamsTakeNothingAndFinishComesLast)
	{
		MockConfig config;
		config.devices = 1;
		config.streams = 1;
		config.copyDelayPolls = 20;
		if (!start(config))
			GTEST_SKIP() << "needs two CPUs";
		static WorkType deviceType(kordo_fpga_device);
		MockAccelerator *device = mock(0);
		ComputePlace *place = device->getComputePlace();

		std::vector<long> input(64, 3), output(64, 0);
		std::atomic<int> disposed(0);
		device->holdBodies = true;
		for (int task = 0; task < 2; task++) {
			Work *work = new Work();
			work->accesses = {{READ_ACCESS_TYPE, input.data(), input.size() * sizeof(long), 0}};
			work->body = [&input](kordo_address_translation_entry_t *table) {
				// The copy landed before the body.
				EXPECT_EQ(translate(table, 0, input.data())[63], 3);
				EXPECT_NE(translate(table, 0, input.data()), input.data());
			};
			work->onDispose = [&disposed]() { disposed++; };
			submit(deviceType, work);
			if (task == 0) {
				ASSERT_TRUE(waitFor([device]() { return device->bodiesRun.load() == 1; }));
			}
		}

		const long asks = runtime.spy->asks(place);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_EQ(runtime.spy->asks(place), asks) << "asked for a task with no stream free";
		EXPECT_EQ(device->bodiesRun, 1);
		EXPECT_EQ(device->tasksFinished, 0);

		device->holdBodies = false;
		ASSERT_TRUE(waitFor([&disposed]() { return disposed.load() == 2; }));
		EXPECT_GT(runtime.spy->asks(place), asks);
		EXPECT_EQ(device->events(), (std::vector<std::string>{"copy_in", "body", "finish", "body", "finish"}));
	}

	// shutdownService returns only once the service function has ended,
	// even when it sleeps long between passes.
	TEST_F(AcceleratorRuntime, ShutdownServiceWaitsForTheServiceToEnd)
	{
		MockConfig config;
		config.devices = 1;
		config.pollingPeriodUs = 20000;
		if (!start(config))
			GTEST_SKIP() << "needs two CPUs";
		ASSERT_TRUE(waitFor([this]() { return runtime.spy->asks(mock(0)->getComputePlace()) > 0; }));
		EXPECT_FALSE(mock(0)->loopEnded);
		mock(0)->shutdownService();
		EXPECT_TRUE(mock(0)->loopEnded);
		EXPECT_TRUE(mock(0)->hasFinishedService());
	}

	// The parent of an if(0) device task waits for it and is queued again
	// with the unblocked hint when it finishes.
	TEST_F(AcceleratorRuntime, If0ParentIsRequeuedUnblocked)
	{
		MockConfig config;
		config.devices = 1;
		if (!start(config))
			GTEST_SKIP() << "needs two CPUs";
		static WorkType deviceType(kordo_fpga_device);

		long value = 1;
		long seenAfter = 0;
		std::vector<ReadyTaskHint> hints;
		ASSERT_TRUE(runAsTask([&]() {
			runtime.spy->watch(WorkerThread::getCurrentTask());
			Work *work = new Work();
			work->accesses = {{READWRITE_ACCESS_TYPE, &value, sizeof(value), 0}};
			work->body = [&value](kordo_address_translation_entry_t *table) { *translate(table, 0, &value) += 41; };
			submit(deviceType, work, kordo_if_0_task);
			hints = runtime.spy->watchedHints();
			// The device copy is brought home by the taskwait.
			kordo_taskwait("if0 test");
			seenAfter = value;
		}));
		EXPECT_EQ(hints, (std::vector<ReadyTaskHint>{UNBLOCKED_TASK_HINT}));
		EXPECT_EQ(seenAfter, 42);
		EXPECT_EQ(mock(0)->copiesIn, 1);
		EXPECT_EQ(mock(0)->copiesOut, 1);
	}
}
