#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>

#include "RuntimeTestSupport.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "memory/allocator/BlockPool.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

using namespace RuntimeTest;

namespace {
	size_t processCPUs()
	{
		cpu_set_t set;
		sched_getaffinity(0, sizeof(set), &set);
		return (size_t) CPU_COUNT(&set);
	}

	// The runtime runs for the length of each test.
	class WorkerRuntime : public ::testing::Test {
	protected:
		bool _running = false;

		void SetUp() override
		{
			start();
			_running = true;
		}

		void TearDown() override
		{
			if (_running)
				stop();
		}

		void stopNow()
		{
			stop();
			_running = false;
		}
	};
}

// Every task of a large independent batch runs exactly once, on some
// worker, and every task block is given back.
TEST(WorkerStress, IndependentTasksRunExactlyOnceAndAreFreed)
{
	constexpr long numTasks = 100000;
	std::vector<int> slots(numTasks, 0);
	std::vector<WorkerThread *> ranOn(numTasks, nullptr);
	const long disposedBefore = disposedTasks.load();

	const size_t usageBefore = MemoryAllocator::getMemoryUsage();
	const size_t chunksBefore = BlockPool::getChunkBytes();
	const size_t pooledBefore = BlockPool::getBytesInUse();
	start();
	{
		TaskType type;
		for (long i = 0; i < numTasks; i++) {
			spawn(type, [&slots, &ranOn, i]() {
				slots[i]++;
				ranOn[i] = WorkerThread::getCurrentWorkerThread();
			});
		}
		ASSERT_TRUE(waitFor([&]() { return disposedTasks.load() - disposedBefore == numTasks; }));
		stop();
	}
	// The block pool keeps the chunks it took (the workers are gone, so
	// every free block is back in its depot).
	const size_t usageAfter = MemoryAllocator::getMemoryUsage() - (BlockPool::getChunkBytes() - chunksBefore);
	EXPECT_EQ(BlockPool::getBytesInUse(), pooledBefore);

	for (long i = 0; i < numTasks; i++) {
		ASSERT_EQ(slots[i], 1) << "task " << i;
		ASSERT_NE(ranOn[i], nullptr) << "task " << i << " ran on no worker";
	}
	// Leaked task blocks would hold several megabytes.
	EXPECT_LE(usageAfter, usageBefore + (1 << 20)) << "before " << usageBefore << ", after " << usageAfter;
}

// A parent with many children is disposed of only after every child has
// finished, whether the children outlive the parent's body or not, and every
// child is disposed of too.  (A child's arguments block may be destroyed
// after its parent's: it is unlinked from the parent first.)
TEST(WorkerStress, ParentDisposedOnlyAfterLastChildFinished)
{
	constexpr int numChildren = 2000;
	start();
	{
		TaskType type;
		for (int round = 0; round < 10; round++) {
			std::atomic<int> childrenFinished(0);
			std::atomic<int> childrenDisposed(0);
			std::atomic<int> childrenFinishedAtParent(-1);
			std::atomic<bool> parentDisposed(false);
			spawn(type, [&]() {
				for (int c = 0; c < numChildren; c++) {
					spawn(type, [c, &childrenFinished]() {
						// Some children outlive their parent's body.
						if (c % 7 == 0)
							std::this_thread::yield();
						childrenFinished++;
					}, [&]() { childrenDisposed++; });
				}
			}, [&]() {
				childrenFinishedAtParent = childrenFinished.load();
				parentDisposed = true;
			});
			ASSERT_TRUE(waitFor([&]() { return parentDisposed.load() && childrenDisposed.load() == numChildren; }))
				<< "round " << round;
			EXPECT_EQ(childrenFinishedAtParent.load(), numChildren) << "round " << round;
		}
	}
	stop();
}

// Four levels of nested tasks: every task runs once and is disposed of only
// after every one of its descendants has finished.
TEST(WorkerStress, NestedTasksFourLevelsDeep)
{
	constexpr int fanOut = 4;
	constexpr int depth = 4;
	int total = 0;
	for (int level = 0, width = 1; level < depth; level++, width *= fanOut)
		total += width;

	start();
	{
		TaskType type;
		std::vector<std::atomic<int>> runs(total);
		std::vector<std::atomic<bool>> finished(total);
		std::vector<std::atomic<bool>> descendantsFinishedAtDisposal(total);
		std::atomic<int> numDisposed(0);

		// Whether every descendant of node (heap numbering: the children of
		// n are n * fanOut + 1 ... n * fanOut + fanOut) has finished.
		std::function<bool(int)> descendantsFinished = [&](int node) {
			for (int c = 1; c <= fanOut; c++) {
				const int child = node * fanOut + c;
				if (child >= total)
					return true;
				if (!finished[child].load() || !descendantsFinished(child))
					return false;
			}
			return true;
		};

		std::function<void(int, int)> spawnNode = [&](int node, int level) {
			spawn(type, [&, node, level]() {
				runs[node]++;
				if (level + 1 < depth) {
					for (int c = 1; c <= fanOut; c++)
						spawnNode(node * fanOut + c, level + 1);
				}
				finished[node] = true;
			}, [&, node]() {
				descendantsFinishedAtDisposal[node] = descendantsFinished(node);
				numDisposed++;
			});
		};

		for (int round = 0; round < 20; round++) {
			for (int node = 0; node < total; node++) {
				runs[node] = 0;
				finished[node] = false;
				descendantsFinishedAtDisposal[node] = false;
			}
			numDisposed = 0;
			spawnNode(0, 0);
			ASSERT_TRUE(waitFor([&]() { return numDisposed.load() == total; })) << "round " << round;
			for (int node = 0; node < total; node++) {
				EXPECT_EQ(runs[node].load(), 1) << "round " << round << ", node " << node;
				EXPECT_TRUE(descendantsFinishedAtDisposal[node].load()) << "round " << round << ", node " << node;
			}
		}
	}
	stop();
}

// Every worker created reaches the shutdown list and is joined, also when
// they are parked at shutdown; the runtime can be brought up again.
TEST(WorkerStress, ShutdownJoinsEveryWorker)
{
	for (int round = 0; round < 5; round++) {
		start();
		// One per CPU, and more when idle-policy requests found no parked
		// worker in a domain.
		EXPECT_GE((size_t) ThreadManager::getTotalThreads(), processCPUs());
		if (round % 2 == 1) {
			// Let the idle workers park first.
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		stopPhase1();
		std::deque<WorkerThread *> left = ThreadManager::getShutdownThreads();
		EXPECT_EQ((long) left.size(), ThreadManager::getTotalThreads());
		std::set<WorkerThread *> distinct(left.begin(), left.end());
		EXPECT_EQ(distinct.size(), left.size());
		for (CPU *cpu : CPUManager::getCPUListReference())
			EXPECT_EQ(cpu->getActivationStatus().load(), CPU::shutdown_status);
		stopPhase2();
	}
}

// What a task sees of the worker that runs it.
TEST_F(WorkerRuntime, TaskRunsBoundToItsWorker)
{
	EXPECT_EQ(WorkerThread::getCurrentWorkerThread(), nullptr) << "the test's own thread";
	EXPECT_EQ(WorkerThread::getCurrentTask(), nullptr);

	TaskType type;
	std::atomic<bool> done(false);
	WorkerThread *worker = nullptr;
	Task *current = nullptr;
	Task *threadTask = nullptr;
	WorkerThread *boundThread = nullptr;
	CPU *cpu = nullptr;
	MemoryPlace *memoryPlace = nullptr;
	int sched = -1;
	spawn(type, [&]() {
		worker = WorkerThread::getCurrentWorkerThread();
		current = WorkerThread::getCurrentTask();
		threadTask = worker->getTask();
		boundThread = current->getThread();
		cpu = worker->getComputePlace();
		memoryPlace = current->getMemoryPlace();
		sched = sched_getcpu();
	}, [&]() { done = true; });
	ASSERT_TRUE(waitFor([&]() { return done.load(); }));

	ASSERT_NE(worker, nullptr);
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(threadTask, current);
	EXPECT_EQ(boundThread, worker);
	ASSERT_NE(cpu, nullptr);
	EXPECT_EQ((size_t) sched, cpu->getSystemCPUId()) << "the worker runs bound to its CPU";
	EXPECT_EQ(memoryPlace, HardwareInfo::getMemoryPlace(kordo_host_device, (int) cpu->getNumaNodeId()));
	EXPECT_EQ(worker->getOriginalNumaNode(), cpu->getNumaNodeId());
	EXPECT_GE(WorkerThread::getInitializedThreads(), processCPUs());
}

// The translation table: none without symbols, the worker's stack table up
// to 20 symbols, an allocated one (freed after the body) beyond; zeroed
// without reductions; the same with the directory on or off.
TEST_F(WorkerRuntime, TranslationTableBySymbolCount)
{
	struct Case {
		int numSymbols;
		bool useDirectory;
	};
	const Case cases[] = {{0, true}, {1, true}, {20, true}, {21, true}, {0, false}, {20, false}, {21, false}, {40, false}};
	const bool savedUseDirectory = DeviceDirectoryInstance::useDirectory;

	for (const Case &c : cases) {
		DeviceDirectoryInstance::useDirectory = c.useDirectory;
		TaskType type(c.numSymbols);
		kordo_address_translation_entry_t *table = nullptr;
		std::vector<kordo_address_translation_entry_t> entries;
		bool onStack = false;
		bool hadStream = false;
		std::atomic<bool> done(false);
		// The body reads the table its implementation was given.
		static thread_local kordo_address_translation_entry_t *lastTable;
		type.implementation.run = [](void *argsBlock, void *, kordo_address_translation_entry_t *translationTable) {
			lastTable = translationTable;
			(*((Args *) argsBlock)->body)();
		};
		// Enough tasks with allocated tables that leaked ones would show: a
		// first round warms the workers' caches, and only the second round's
		// growth counts, which cached blocks no longer change much.
		const int numTasks = (c.numSymbols > 20) ? 10000 : 1;
		std::atomic<int> numDisposed(0);
		if (numTasks > 1) {
			for (int i = 1; i < numTasks; i++)
				spawn(type, []() {}, [&]() { numDisposed++; });
			ASSERT_TRUE(waitFor([&]() { return numDisposed.load() == numTasks - 1; }));
			numDisposed = 0;
		}
		const size_t usageBefore = MemoryAllocator::getMemoryUsage();
		for (int i = 1; i < numTasks; i++)
			spawn(type, []() {}, [&]() { numDisposed++; });
		spawn(type, [&]() {
			char marker;
			table = lastTable;
			hadStream = (WorkerThread::getCurrentTask()->getAcceleratorStream() != nullptr);
			if (table != nullptr) {
				entries.assign(table, table + c.numSymbols);
				const intptr_t distance = (intptr_t) &marker - (intptr_t) table;
				onStack = (distance > -(64 << 10) && distance < (64 << 10));
			}
		}, [&]() { done = true; });
		ASSERT_TRUE(waitFor([&]() { return done.load() && numDisposed.load() == numTasks - 1; }));

		const std::string label = std::to_string(c.numSymbols) + " symbols, directory " + (c.useDirectory ? "on" : "off");
		if (c.numSymbols == 0) {
			EXPECT_EQ(table, nullptr) << label;
		} else {
			ASSERT_NE(table, nullptr) << label;
			EXPECT_EQ(onStack, c.numSymbols <= 20) << label;
			for (const kordo_address_translation_entry_t &entry : entries) {
				EXPECT_EQ(entry.local_address, 0u) << label;
				EXPECT_EQ(entry.device_address, 0u) << label;
			}
		}
		// The runtime here has the host alone, which the directory does not
		// track: no stream either way.
		ASSERT_FALSE(DeviceDirectoryInstance::instance->hasDevices());
		EXPECT_FALSE(hadStream) << label;
		if (numTasks > 1) {
			// Freed blocks still in the workers' thread caches count as
			// active; a leaked table per task (about 1.9 MiB on the 32-bit
			// target and 3.8 MiB on 64-bit for 10,000 tasks of 21 symbols)
			// does not fit in this slack.
			EXPECT_LE(MemoryAllocator::getMemoryUsage(), usageBefore + (3 << 19)) << label;
		}
	}
	DeviceDirectoryInstance::useDirectory = savedUseDirectory;
}

// A task type without a body still finishes and is disposed of.
TEST_F(WorkerRuntime, TaskWithoutCodeFinishes)
{
	TaskType type(0, false);
	std::atomic<int> disposed(0);
	for (int i = 0; i < 100; i++)
		spawn(type, []() {}, [&]() { disposed++; });
	ASSERT_TRUE(waitFor([&]() { return disposed.load() == 100; }));
}

// With scheduler.immediate_successor at its default of 1.0, the task left as
// its CPU's immediate successor runs next on the same worker.
TEST_F(WorkerRuntime, ImmediateSuccessorRunsOnTheSameWorker)
{
	ASSERT_EQ(Scheduler::getImmediateSuccessorAlpha(), 1.0f);
	TaskType type;
	for (int round = 0; round < 50; round++) {
		std::atomic<bool> done(false);
		WorkerThread *first = nullptr;
		WorkerThread *second = nullptr;
		spawn(type, [&]() {
			first = WorkerThread::getCurrentWorkerThread();
			Task *successor = AddTask::createTask(&type.info, &type.invocation, nullptr, sizeof(Args), 0, 0, false);
			Args *args = (Args *) successor->getArgsBlock();
			args->body = new std::function<void()>([&]() { second = WorkerThread::getCurrentWorkerThread(); });
			args->onDispose = new std::function<void()>([&]() { done = true; });
			first->getComputePlace()->setFirstSuccessor(successor);
		});
		ASSERT_TRUE(waitFor([&]() { return done.load(); }));
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(second, first) << "round " << round;
	}
}

// An if(0) child runs inline on its creator's worker, nested, and the
// creator continues with its own task afterwards.
TEST_F(WorkerRuntime, If0ChildRunsNestedOnTheCreator)
{
	TaskType type;
	for (int round = 0; round < 20; round++) {
		std::atomic<bool> done(false);
		WorkerThread *parentWorker = nullptr, *childWorker = nullptr;
		Task *parentTask = nullptr, *childTask = nullptr, *afterChild = nullptr;
		bool childDisposedBeforeReturn = false;
		std::atomic<bool> childDisposed(false);
		spawn(type, [&]() {
			parentWorker = WorkerThread::getCurrentWorkerThread();
			parentTask = WorkerThread::getCurrentTask();
			spawn(type, [&]() {
				childWorker = WorkerThread::getCurrentWorkerThread();
				childTask = WorkerThread::getCurrentTask();
			}, [&]() { childDisposed = true; }, kordo_if_0_task);
			childDisposedBeforeReturn = childDisposed.load();
			afterChild = WorkerThread::getCurrentTask();
		}, [&]() { done = true; });
		ASSERT_TRUE(waitFor([&]() { return done.load(); }));
		EXPECT_EQ(childWorker, parentWorker);
		EXPECT_NE(childTask, parentTask);
		EXPECT_EQ(afterChild, parentTask);
		EXPECT_TRUE(childDisposedBeforeReturn);
	}
}
