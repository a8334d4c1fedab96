#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "CPUManagerFixture.hpp"
#include "system/RuntimeInfoTestSupport.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUActivation.hpp"

namespace {
	TopologySpec fourCPUs()
	{
		TopologySpec spec;
		spec.coresPerNode = 4;
		return spec;
	}

	TopologySpec twoNodesOfFour()
	{
		TopologySpec spec;
		spec.numaNodes = 2;
		spec.coresPerNode = 4;
		spec.distances = {10, 20, 20, 10};
		return spec;
	}

	// Plays an inert worker of a CPU on the calling thread for the length of
	// a scope.
	struct CurrentWorker {
		WorkerThread *_worker;

		CurrentWorker(CPU *cpu) : _worker(InertWorkers::play(cpu))
		{
		}

		//! An inert worker created earlier.
		CurrentWorker(WorkerThread *worker) : _worker(worker)
		{
			_worker->setTid(gettid());
			_worker->markAsCurrentWorkerThread();
		}

		~CurrentWorker()
		{
			KernelLevelThread::clearCurrentKernelLevelThread();
		}
	};
}

#define START_OR_SKIP(spec, ...) \
	if (!start(spec, {__VA_ARGS__})) \
		GTEST_SKIP() << "the host does not have the CPUs " #__VA_ARGS__

typedef CPUManagerFixture CPUManagerTest;

// A process restricted to CPUs 2 and 3 of a 4-CPU host.
TEST_F(CPUManagerTest, VirtualIdsUnderRestrictedSet)
{
	START_OR_SKIP(fourCPUs(), 2, 3);
	EXPECT_EQ(CPUManager::getTotalCPUs(), 2u);
	EXPECT_EQ(CPUManager::getAvailableCPUs(), 2u);
	ASSERT_NE(CPUManager::getCPU(2), nullptr);
	ASSERT_NE(CPUManager::getCPU(3), nullptr);
	EXPECT_EQ(CPUManager::getCPU(2)->getIndex(), 0);
	EXPECT_EQ(CPUManager::getCPU(3)->getIndex(), 1);
	EXPECT_EQ(CPUManager::getCPUListReference(), (std::vector<CPU *>{CPUManager::getCPU(2), CPUManager::getCPU(3)}));
	for (size_t id : {0, 1, 4, 1000})
		EXPECT_EQ(CPUManager::getCPU(id), nullptr) << id;
	for (int i : {0, 1})
		EXPECT_EQ(HardwareInfo::getComputePlace(kordo_host_device, i)->getIndex(), -1);

	CPU *leader = CPUManager::getLeaderThreadCPU();
	ASSERT_NE(leader, nullptr);
	EXPECT_EQ(leader->getIndex(), 4);
	EXPECT_FALSE(leader->isOwned());
	EXPECT_EQ(leader->getSystemCPUId(), std::numeric_limits<size_t>::max());
	EXPECT_EQ(leader->getActivationStatus().load(), CPU::uninitialized_status);

	EXPECT_EQ(runtimeInfo("initial_cpu_list"), "2-3");
	EXPECT_EQ(runtimeInfo("numa_node_0_cpu_list"), "2-3");

	// The default policy is the hybrid one, budgeted over the 4 host CPUs.
	EXPECT_EQ(CPUManager::getPolicyId(), HYBRID_POLICY);
	EXPECT_EQ(CPUManager::getMaxBusyIterations(), 240000u / 4);
	EXPECT_FALSE(CPUManager::isKMREnabled());
	EXPECT_FALSE(CPUManager::hasFinishedInitialization());
}

TEST_F(CPUManagerTest, NUMACPUListsAndInitialization)
{
	START_OR_SKIP(twoNodesOfFour(), 0, 1, 2, 3, 4);
	EXPECT_EQ(runtimeInfo("initial_cpu_list"), "0-4");
	EXPECT_EQ(runtimeInfo("numa_node_0_cpu_list"), "0-3");
	EXPECT_EQ(runtimeInfo("numa_node_1_cpu_list"), "4");

	CPUManager::initialize();
	EXPECT_TRUE(CPUManager::hasFinishedInitialization());
	EXPECT_EQ(createdThreads(), 5);
	for (CPU *cpu : CPUManager::getCPUListReference())
		EXPECT_EQ(cpu->getActivationStatus().load(), CPU::enabling_status);
	// However many CPUs were initialised, the threading model is reported
	// once per process.
	size_t threadingModel = 0, stackSize = 0;
	for (const RuntimeInfoTest::Entry &entry : RuntimeInfoTest::entries()) {
		if (entry.name == "threading_model") {
			threadingModel++;
			EXPECT_EQ(entry.description, "Threading Model");
			EXPECT_EQ(entry.value, "pthreads");
		} else if (entry.name == "stack_size") {
			stackSize++;
			EXPECT_EQ(entry.description, "Stack Size");
			EXPECT_EQ(entry.value, "8388608");
		}
	}
	EXPECT_EQ(threadingModel, 1u);
	EXPECT_EQ(stackSize, 1u);
}

TEST(CPUManagerRegionList, Runs)
{
	struct Case {
		std::vector<int> bits;
		const char *list;
	};
	const Case cases[] = {
		{{0, 1, 2, 3, 6, 8, 9}, "0-3,6,8-9"},
		{{}, ""},
		{{5}, "5"},
		{{0, 2, 4}, "0,2,4"},
		{{7, 8}, "7-8"},
	};
	for (const Case &c : cases) {
		std::vector<bool> bits(10, false);
		for (int bit : c.bits)
			bits[bit] = true;
		EXPECT_EQ(CPUManagerInterface::regionList(bits), c.list);
	}
}

TEST_F(CPUManagerTest, IdleSetOnlyWhileServing)
{
	START_OR_SKIP(fourCPUs(), 0, 1, 2, 3);
	std::vector<CPU *> cpus = CPUManager::getCPUListReference();
	CurrentWorker worker(cpus[0]);

	setServingTasks(false);
	EXPECT_FALSE(manager().cpuBecomesIdle(cpus[2]));
	EXPECT_EQ(manager().getNumIdleCPUs(), 0u);
	EXPECT_EQ(CPUManager::getUnusedCPU(), nullptr);

	setServingTasks(true);
	EXPECT_TRUE(manager().cpuBecomesIdle(cpus[3]));
	EXPECT_TRUE(manager().cpuBecomesIdle(cpus[1]));
	EXPECT_EQ(manager().getNumIdleCPUs(), 2u);

	// More asked for than idle: the idle ones, lowest virtual id first.
	CPU *taken[3] = {};
	EXPECT_EQ(manager().getIdleCPUs(3, taken), 2u);
	EXPECT_EQ(taken[0], cpus[1]);
	EXPECT_EQ(taken[1], cpus[3]);
	EXPECT_EQ(manager().getNumIdleCPUs(), 0u);
	EXPECT_EQ(manager().getIdleCPU(), nullptr);

	// The first CPU is resumed only when it is idle.
	CPUManager::forcefullyResumeFirstCPU();
	EXPECT_EQ(createdThreads(), 0);
	EXPECT_TRUE(manager().cpuBecomesIdle(cpus[0]));
	CPUManager::forcefullyResumeFirstCPU();
	EXPECT_EQ(manager().getNumIdleCPUs(), 0u);
	EXPECT_EQ(createdThreads(), 1);
}

TEST_F(CPUManagerTest, IdlePolicyRequestWakesOnlyIdleCPUs)
{
	START_OR_SKIP(fourCPUs(), 0, 1, 2, 3);
	std::vector<CPU *> cpus = CPUManager::getCPUListReference();
	CurrentWorker worker(cpus[0]);
	setServingTasks(true);

	CPUManager::executeCPUManagerPolicy(cpus[0], REQUEST_CPUS, 2);
	EXPECT_EQ(createdThreads(), 0);

	ASSERT_TRUE(manager().cpuBecomesIdle(cpus[2]));
	CPUManager::executeCPUManagerPolicy(cpus[0], REQUEST_CPUS, 2);
	EXPECT_EQ(createdThreads(), 1);
	EXPECT_EQ(manager().getNumIdleCPUs(), 0u);

	// Without a server the worker is not parked: the call returns at once.
	setServingTasks(false);
	CPUManager::executeCPUManagerPolicy(cpus[0], IDLE_CANDIDATE, 0);
	EXPECT_EQ(ThreadManager::getNumIdleThreads(0), 0u);
}

// The activation table, one transition at a time, with the worker side
// played by the test.
TEST_F(CPUManagerTest, ActivationTransitions)
{
	START_OR_SKIP(fourCPUs(), 0, 1, 2, 3);
	CPU *cpu = CPUManager::getCPU(1);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	EXPECT_FALSE(CPUManager::acceptsWork(cpu));

	// Enabling an uninitialised CPU brings it up.
	EXPECT_TRUE(CPUManager::enable(1));
	EXPECT_EQ(status.load(), CPU::enabling_status);
	EXPECT_TRUE(CPUManager::acceptsWork(cpu));
	EXPECT_TRUE(CPUManager::enable(1));
	EXPECT_EQ(status.load(), CPU::enabling_status);

	// Disabled while enabling: straight to disabled, no worker involved.
	EXPECT_TRUE(CPUManager::disable(1));
	EXPECT_EQ(status.load(), CPU::disabled_status);
	EXPECT_TRUE(CPUManager::disable(1));
	EXPECT_FALSE(CPUManager::acceptsWork(cpu));

	// Enabling a disabled CPU with no parked worker in its domain creates one.
	EXPECT_TRUE(CPUManager::enable(1));
	EXPECT_EQ(status.load(), CPU::enabling_status);
	EXPECT_EQ(createdThreads(), 1);

	{
		CurrentWorker worker(cpu);
		EXPECT_EQ(CPUManager::checkCPUStatusTransitions(worker._worker), CPU::enabled_status);
		EXPECT_EQ(status.load(), CPU::enabled_status);

		// Disabled and enabled again before the worker took note: it never
		// parks.
		EXPECT_TRUE(CPUManager::disable(1));
		EXPECT_EQ(status.load(), CPU::disabling_status);
		EXPECT_FALSE(CPUManager::acceptsWork(cpu));
		EXPECT_TRUE(CPUManager::disable(1));
		EXPECT_TRUE(CPUManager::enable(1));
		EXPECT_EQ(status.load(), CPU::enabled_status);
		EXPECT_EQ(CPUManager::checkCPUStatusTransitions(worker._worker), CPU::enabled_status);
		EXPECT_EQ(createdThreads(), 1);
	}

	// After shutdown nothing changes any more.
	DefaultCPUActivation::shutdownCPU(cpu);
	EXPECT_EQ(status.load(), CPU::shutdown_status);
	EXPECT_FALSE(CPUManager::enable(1));
	EXPECT_FALSE(CPUManager::disable(1));
	EXPECT_FALSE(CPUManager::acceptsWork(cpu));

	// A number without a CPU of the process: false, nothing happens.
	EXPECT_FALSE(CPUManager::enable(77));
	EXPECT_FALSE(CPUManager::disable(77));
}

// A worker parks on its disabled CPU and leaves once the CPU is shut down
// and it is handed a CPU.  With every CPU disabled, shutdown still finds a
// free CPU for each parked worker.
TEST_F(CPUManagerTest, EveryCPUDisabledDoesNotHangShutdown)
{
	START_OR_SKIP(fourCPUs(), 0, 1);
	std::vector<CPU *> cpus = CPUManager::getCPUListReference();
	std::vector<std::thread> workers;
	std::atomic<int> left(0);
	for (CPU *cpu : cpus) {
		cpu->initializeIfNeeded();
		workers.emplace_back([cpu, &left]() {
			WorkerThread *worker = InertWorkers::play(cpu);
			while (CPUManager::checkCPUStatusTransitions(worker) != CPU::shutdown_status) {
				std::this_thread::yield();
			}
			CPUManager::addShutdownCPU(worker->getComputePlace());
			left++;
		});
	}
	for (CPU *cpu : cpus)
		EXPECT_TRUE(CPUManager::disable(cpu->getSystemCPUId()));
	while (ThreadManager::getNumIdleThreads(0) != cpus.size())
		std::this_thread::yield();
	EXPECT_EQ(CPUManager::getShutdownCPU(), nullptr);

	CPUManager::shutdownPhase1();
	// What the thread manager's shutdown does: a parked worker per free CPU.
	while (left.load() != (int) cpus.size()) {
		CPU *cpu = CPUManager::getShutdownCPU();
		if (cpu == nullptr)
			continue;
		WorkerThread *parked = ThreadManager::getIdleThread(cpu, true);
		if (parked == nullptr)
			CPUManager::addShutdownCPU(cpu);
		else
			parked->resume(cpu, true);
	}
	for (std::thread &worker : workers)
		worker.join();
}

// The real machine under the process's CPU set.  ctest also runs this under
// "taskset -c 1,2" with KORDO_TEST_EXPECTED_CPU_LIST=1-2.
TEST(CPUManagerRealHost, ProcessCPUSet)
{
	cpu_set_t process;
	ASSERT_EQ(sched_getaffinity(0, sizeof(process), &process), 0);
	const size_t firstEntry = RuntimeInfo::size();
	TopologySource::useHost();
	HardwareInfo::initialize();
	ThreadManager::initialize();
	CPUManager::preinitialize();

	EXPECT_EQ(CPUManager::getTotalCPUs(), (size_t) CPU_COUNT(&process));
	std::vector<bool> virtualIdTaken(CPUManager::getTotalCPUs(), false);
	for (size_t id = 0; id < CPU_SETSIZE; id++) {
		if (!CPU_ISSET(id, &process))
			continue;
		CPU *cpu = CPUManager::getCPU(id);
		ASSERT_NE(cpu, nullptr) << id;
		EXPECT_EQ(cpu->getSystemCPUId(), id);
		const int virtualId = cpu->getIndex();
		ASSERT_GE(virtualId, 0);
		ASSERT_LT((size_t) virtualId, virtualIdTaken.size());
		EXPECT_FALSE(virtualIdTaken[virtualId]) << id;
		virtualIdTaken[virtualId] = true;
		EXPECT_EQ(CPUManager::getCPUListReference()[virtualId], cpu);
	}
	EXPECT_EQ(CPUManager::getLeaderThreadCPU()->getIndex(), (int) HardwareInfo::getComputePlaceCount(kordo_host_device));

	if (const char *expected = getenv("KORDO_TEST_EXPECTED_CPU_LIST")) {
		std::string list = "<missing>";
		std::vector<RuntimeInfoTest::Entry> entries = RuntimeInfoTest::entries();
		for (size_t i = firstEntry; i < entries.size(); i++) {
			if (entries[i].name == "initial_cpu_list")
				list = entries[i].value;
		}
		EXPECT_EQ(list, expected);
	}

	CPUManager::shutdownPhase2();
	ThreadManager::shutdownPhase2();
	HardwareInfo::shutdown();
}

// Regression: two workers resumed for one CPU.  The CPU is disabled and its
// worker W parked; an enable resumes W, a disable moves the CPU from
// enabling straight back to disabled before W ran, and a second enable moves
// it to enabling again.  W is no longer parked, so that enable used to resume
// another parked worker (or create one) on the same CPU; both then applied
// the CPU's transitions, both ran on it and shared its per-CPU state (the
// first-successor slot, the dependency scratch record, the CPU's slot in the
// scheduler's delegation lock).  The second enable must leave the CPU to W,
// which is still on its way.  Played from one thread: W's resume is pending,
// so its suspension returns at once.  The parameter is the number of workers
// parked on the CPU's domain beforehand (W first): with one, the second
// enable would have created a worker; with two, it would have resumed the
// other one.
class ActivationWorkerOnItsWay : public CPUManagerFixture, public ::testing::WithParamInterface<int> {
};

TEST_P(ActivationWorkerOnItsWay, SecondEnableResumesNobody)
{
	START_OR_SKIP(TopologySpec(), 0, 1);
	CPU *cpu = CPUManager::getCPU(1);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	ASSERT_TRUE(cpu->initializeIfNeeded());
	ASSERT_TRUE(CPUManager::disable(1));

	const int parked = GetParam();
	std::vector<WorkerThread *> workers;
	for (int i = 0; i < parked; i++) {
		workers.push_back(ThreadManager::createWorkerThread(cpu));
		ThreadManager::addIdler(workers.back());
	}
	// The most recently parked worker is the one resumed.
	WorkerThread *onItsWay = workers.back();
	const long created = createdThreads();

	ASSERT_TRUE(CPUManager::enable(1));
	ASSERT_EQ(status.load(), CPU::enabling_status);
	ASSERT_EQ(ThreadManager::getNumIdleThreads(0), (size_t) parked - 1);
	ASSERT_TRUE(CPUManager::disable(1));
	ASSERT_EQ(status.load(), CPU::disabled_status);

	ASSERT_TRUE(CPUManager::enable(1));
	EXPECT_EQ(status.load(), CPU::enabling_status);
	EXPECT_EQ(ThreadManager::getNumIdleThreads(0), (size_t) parked - 1) << "another parked worker was resumed";
	EXPECT_EQ(createdThreads(), created) << "another worker was created";

	// W arrives and takes the CPU.
	CurrentWorker player(onItsWay);
	onItsWay->suspend();
	ASSERT_EQ(onItsWay->getComputePlace(), cpu);
	EXPECT_EQ(CPUManager::checkCPUStatusTransitions(onItsWay), CPU::enabled_status);
	EXPECT_EQ(status.load(), CPU::enabled_status);
}

INSTANTIATE_TEST_SUITE_P(ParkedWorkers, ActivationWorkerOnItsWay, ::testing::Values(1, 2));

// The worker resumed for an enabling CPU finds it disabled and parks, giving
// the CPU up; the next enable resumes it again rather than leaving the CPU
// enabling with nobody to run on it.
TEST_F(CPUManagerTest, WorkerThatGaveUpItsCPUIsResumedByTheNextEnable)
{
	START_OR_SKIP(TopologySpec(), 0, 1);
	CPU *cpu = CPUManager::getCPU(1);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	ASSERT_TRUE(cpu->initializeIfNeeded());
	ASSERT_TRUE(CPUManager::disable(1));
	ASSERT_TRUE(CPUManager::enable(1));
	ASSERT_EQ(createdThreads(), 1);
	ASSERT_TRUE(CPUManager::disable(1));

	std::atomic<WorkerThread *> worker(nullptr);
	std::atomic<CPU::activation_status_t> result(CPU::uninitialized_status);
	std::thread player([&]() {
		// The worker the enable created for the CPU.
		WorkerThread *played = (WorkerThread *) InertWorkers::lastCreated();
		played->setTid(gettid());
		played->markAsCurrentWorkerThread();
		worker.store(played);
		played->suspend();
		result.store(CPUManager::checkCPUStatusTransitions(played));
		KernelLevelThread::clearCurrentKernelLevelThread();
	});
	while (ThreadManager::getNumIdleThreads(0) != 1)
		std::this_thread::yield();
	EXPECT_EQ(status.load(), CPU::disabled_status);

	ASSERT_TRUE(CPUManager::enable(1));
	player.join();
	EXPECT_EQ(result.load(), CPU::enabled_status);
	EXPECT_EQ(worker.load()->getComputePlace(), cpu);
	EXPECT_EQ(status.load(), CPU::enabled_status);
	EXPECT_EQ(ThreadManager::getNumIdleThreads(0), 0u);
	EXPECT_EQ(createdThreads(), 1);
}

// A CPU disabled while its worker is on its way is shut down: the CPU is not
// free for shutdown to resume a parked worker on, since its own worker still
// runs there; that worker leaves and frees it.
TEST_F(CPUManagerTest, ShutdownOfDisabledCPUWithWorkerOnItsWay)
{
	START_OR_SKIP(TopologySpec(), 0, 1);
	CPU *cpu = CPUManager::getCPU(1);
	ASSERT_TRUE(cpu->initializeIfNeeded());
	ASSERT_TRUE(CPUManager::disable(1));
	ASSERT_TRUE(CPUManager::enable(1));
	ASSERT_TRUE(CPUManager::disable(1));

	DefaultCPUActivation::shutdownCPU(cpu);
	EXPECT_EQ(cpu->getActivationStatus().load(), CPU::shutdown_status);
	EXPECT_EQ(CPUManager::getShutdownCPU(), nullptr);

	// Once the CPU is given up as vacant (its worker parked) shutdown frees it.
	CPU *other = CPUManager::getCPU(0);
	ASSERT_TRUE(other->initializeIfNeeded());
	ASSERT_TRUE(CPUManager::disable(0));
	DefaultCPUActivation::shutdownCPU(other);
	EXPECT_EQ(CPUManager::getShutdownCPU(), other);
}
