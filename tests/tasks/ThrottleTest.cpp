#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "TaskTestSupport.hpp"
#include "executors/threads/CPUManager.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "tasks/Throttle.hpp"

struct ThrottleTesting {
	static void set(int tasks, int trigger, int pressure)
	{
		Throttle::_throttleTasks.setValue(tasks);
		Throttle::_throttlePressure.setValue(trigger);
		Throttle::_pressure.store(pressure);
	}
};

namespace {
	using namespace TaskTest;
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	struct Allowance {
		int tasks, trigger, pressure, level, allowed;
	};

	class AllowanceTest : public ::testing::TestWithParam<Allowance> {
	};
}

TEST_P(AllowanceTest, ShrinksWithNestingAndPressure)
{
	const Allowance &c = GetParam();
	ThrottleTesting::set(c.tasks, c.trigger, c.pressure);
	EXPECT_EQ(Throttle::getAllowedTasks(c.level), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Throttle, AllowanceTest, ::testing::Values(
	Allowance{5000000, 70, 0, 0, 5000000},
	Allowance{5000000, 70, 69, 0, 5000000},
	Allowance{5000000, 70, 70, 0, 5000000},    // decay 0 at the trigger
	Allowance{5000000, 70, 85, 0, 2500000},    // half way
	Allowance{5000000, 70, 100, 0, 1},
	Allowance{5000000, 70, 0, 1, 500000},
	Allowance{5000000, 70, 0, 2, 250000},
	Allowance{5000000, 70, 85, 2, 125000},
	Allowance{10, 70, 99, 0, 1},               // never below 1
	Allowance{5, 70, 0, 1, 0},                 // below the trigger, a tenth of 5 is 0
	Allowance{1000, 100, 99, 0, 1000},         // trigger 100: full until 100 %
	Allowance{1000, 100, 100, 0, 1},
	Allowance{1000, 0, 1, 0, 990},             // trigger 0: any pressure shrinks
	Allowance{2147483647, 0, 99, 0, 21474837}  // no 32-bit overflow
));

namespace {
	std::atomic<int> replacementsRun(0);

	// A creator with pending children run by an inert worker on the test
	// thread; ready tasks go to the real scheduler.
	class EngageTest : public ::testing::Test {
	protected:
		TaskType _type;
		alignas(Task) unsigned char _storage[sizeof(Task)];
		Task *_creator = nullptr;
		WorkerThread *_worker = nullptr;

		void SetUp() override
		{
			usePlayedWorkers();
			_type.info.destroy_args_block = destroyOwnedBody;
			_type.registerType();
			_creator = new (_storage) Task(nullptr, 0, &_type.info, nullptr, nullptr, Instrument::task_id_t(),
				0, TaskDataAccessesInfo(0), nullptr, nullptr);
			_worker = new WorkerThread(CPUManager::getCPUListReference()[0]);
		}

		void TearDown() override
		{
			KernelLevelThread::clearCurrentKernelLevelThread();
			delete _worker;
			_creator->~Task();
		}

		void addPendingChildren(int count)
		{
			for (int i = 0; i < count; i++)
				_creator->addChild(nullptr);
		}

		// Queues a ready task that counts its runs.
		void queueReadyTask()
		{
			spawn(_type, [] { replacementsRun.fetch_add(1); });
		}

		bool engage()
		{
			_worker->markAsCurrentWorkerThread();
			_worker->setTask(_creator);
			const bool again = Throttle::engage(_creator, _worker);
			EXPECT_EQ(_worker->unassignTask(), _creator);
			KernelLevelThread::clearCurrentKernelLevelThread();
			return again;
		}

		// Runs what is left in the scheduler on the test thread.
		void drain()
		{
			CPU *cpu = CPUManager::getCPUListReference()[0];
			_worker->markAsCurrentWorkerThread();
			while (Task *task = Scheduler::getReadyTask(cpu, _worker)) {
				_worker->setTask(task);
				_worker->handleTask(cpu, false);
				_worker->unassignTask();
			}
			KernelLevelThread::clearCurrentKernelLevelThread();
		}
	};
}

TEST_F(EngageTest, CreatorRunsReadyTasksInPlaceOnceOverItsAllowance)
{
	ThrottleTesting::set(10, 70, 0);
	replacementsRun = 0;
	queueReadyTask();

	// Up to the allowance the creator goes on, and takes nothing.
	addPendingChildren(10);
	EXPECT_FALSE(engage());
	EXPECT_EQ(replacementsRun.load(), 0);

	// One more: it runs the ready task in place and asks again.
	addPendingChildren(1);
	EXPECT_TRUE(engage());
	EXPECT_EQ(replacementsRun.load(), 1);
	// With nothing left to run it waits for its children instead: that needs
	// real children and workers (the start-up test's throttled creator).
}

TEST_F(EngageTest, NestingLevelAndPressureLowerTheAllowance)
{
	replacementsRun = 0;
	addPendingChildren(2);
	// Level 0 with 10 tasks allows 10: two children are fine.
	ThrottleTesting::set(10, 70, 0);
	queueReadyTask();
	EXPECT_FALSE(engage());

	// Pressure half way from the trigger halves it (still fine), near full
	// pressure it falls to 1: over.  Allowance 1 never takes a replacement.
	ThrottleTesting::set(10, 70, 85);
	EXPECT_EQ(Throttle::getAllowedTasks(0), 5);
	EXPECT_FALSE(engage());
	// At full pressure one task is allowed; the creator would wait for its
	// children without looking for a replacement (the start-up test's
	// throttled creator runs that path with real workers).
	ThrottleTesting::set(10, 70, 100);
	EXPECT_EQ(Throttle::getAllowedTasks(0), 1);
	EXPECT_EQ(replacementsRun.load(), 0);

	// Level 1 allows a tenth of 20, so two children are at the allowance;
	// a third is over it and the creator runs the queued task.
	ThrottleTesting::set(20, 70, 0);
	EXPECT_EQ(Throttle::getAllowedTasks(1), 2);
	EXPECT_FALSE(engage());
	addPendingChildren(1);
	EXPECT_EQ(Throttle::getAllowedTasks(0), 20);
	EXPECT_FALSE(engage());
	drain();
	EXPECT_EQ(replacementsRun.load(), 1);
}
