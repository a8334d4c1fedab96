#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/PlayedWorker.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/CPU.hpp"
#include "kordo.h"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

// The CPU queries against the real machine under the process's CPU set.
// ctest also runs this binary under "taskset -c 1,2" with
// KORDO_TEST_EXPECTED_CPUS=1,2.

namespace {
	class CPUEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			HardwareInfo::initialize();
			CPUManager::preinitialize();
		}
	};

	::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new CPUEnvironment());

	//! The process's CPUs in increasing system number.
	std::vector<long> processCPUs()
	{
		cpu_set_t set;
		EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
		std::vector<long> cpus;
		for (long id = 0; id < CPU_SETSIZE; id++) {
			if (CPU_ISSET(id, &set))
				cpus.push_back(id);
		}
		return cpus;
	}

	struct Visit {
		long system;
		long virtualId;
		long numa;
	};

	//! Runs the iteration the way a program does.
	std::vector<Visit> iterate()
	{
		std::vector<Visit> visits;
		for (void *it = kordo_cpus_begin(); it != kordo_cpus_end(); it = kordo_cpus_advance(it))
			visits.push_back({kordo_cpus_get(it), kordo_cpus_get_virtual(it), kordo_cpus_get_numa(it)});
		return visits;
	}

	//! Puts every CPU of the list into status and returns the old states.
	std::vector<CPU::activation_status_t> setAll(CPU::activation_status_t status)
	{
		std::vector<CPU::activation_status_t> old;
		for (CPU *cpu : CPUManager::getCPUListReference()) {
			old.push_back(cpu->getActivationStatus().load());
			cpu->getActivationStatus().store(status);
		}
		return old;
	}

	void restore(const std::vector<CPU::activation_status_t> &old)
	{
		const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
		for (size_t i = 0; i < cpus.size(); i++)
			cpus[i]->getActivationStatus().store(old[i]);
	}
}

TEST(CPUQueriesTest, CountsMatchTheProcessCPUSet)
{
	std::vector<long> expected = processCPUs();
	EXPECT_EQ(kordo_get_num_cpus(), expected.size());
	EXPECT_EQ(kordo_get_total_num_cpus(), expected.size());
	uint64_t count = 0;
	EXPECT_EQ(zolt_cpu_count(&count), ZOLT_SUCCESS);
	EXPECT_EQ(count, expected.size());

	if (const char *list = getenv("KORDO_TEST_EXPECTED_CPUS")) {
		std::vector<long> named;
		std::stringstream stream(list);
		std::string item;
		while (std::getline(stream, item, ','))
			named.push_back(std::stol(item));
		EXPECT_EQ(expected, named);
	}
}

// Before the CPUs start nothing is visited and no iterator stays allocated;
// once started, each CPU of the process once, in increasing index.
TEST(CPUQueriesTest, IterationOverTheRealCPUs)
{
	std::vector<CPU::activation_status_t> old = setAll(CPU::uninitialized_status);
	size_t before = MemoryAllocator::getMemoryUsage();
	EXPECT_EQ(kordo_cpus_begin(), nullptr);
	EXPECT_EQ(kordo_cpus_begin(), kordo_cpus_end());
	EXPECT_TRUE(iterate().empty());
	EXPECT_EQ(MemoryAllocator::getMemoryUsage(), before);
	EXPECT_EQ(kordo_cpus_advance(nullptr), nullptr);

	setAll(CPU::enabled_status);
	std::vector<Visit> visits = iterate();
	std::vector<long> expected = processCPUs();
	ASSERT_EQ(visits.size(), expected.size());
	std::set<long> systems;
	for (size_t i = 0; i < visits.size(); i++) {
		EXPECT_EQ(visits[i].virtualId, (long) i);
		CPU *cpu = CPUManager::getCPUListReference()[i];
		EXPECT_EQ(visits[i].system, (long) cpu->getSystemCPUId());
		EXPECT_EQ(visits[i].numa, (long) cpu->getNumaNodeId());
		systems.insert(visits[i].system);
	}
	EXPECT_EQ(std::vector<long>(systems.begin(), systems.end()), expected);
	// Every iterator was released by the advance that reached the end.
	EXPECT_EQ(MemoryAllocator::getMemoryUsage(), before);
	restore(old);
}

// CPUs that never started are passed over wherever they are in the list.
TEST(CPUQueriesTest, IterationSkipsUninitializedCPUs)
{
	const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
	std::vector<CPU::activation_status_t> old = setAll(CPU::uninitialized_status);
	size_t before = MemoryAllocator::getMemoryUsage();
	// Every other CPU, starting with the second: the first and (for an even
	// count) the last position are skipped.
	std::vector<long> started;
	for (size_t i = 1; i < cpus.size(); i += 2) {
		cpus[i]->getActivationStatus().store(CPU::disabled_status);
		started.push_back((long) i);
	}
	std::vector<long> visited;
	for (const Visit &visit : iterate())
		visited.push_back(visit.virtualId);
	EXPECT_EQ(visited, started);
	EXPECT_EQ(MemoryAllocator::getMemoryUsage(), before);

	// An iterator left before the end stays valid for further calls.
	if (started.size() >= 1) {
		void *it = kordo_cpus_begin();
		ASSERT_NE(it, nullptr);
		EXPECT_EQ(kordo_cpus_get_virtual(it), started[0]);
		while (it != nullptr)
			it = kordo_cpus_advance(it);
	}
	restore(old);
}

// Activation state i is reported as i + 1; unknown numbers as invalid.
TEST(CPUQueriesTest, StatusOfEveryActivationState)
{
	CPU *cpu = CPUManager::getCPUListReference()[0];
	long id = (long) cpu->getSystemCPUId();
	CPU::activation_status_t old = cpu->getActivationStatus().load();
	const struct {
		CPU::activation_status_t state;
		kordo_cpu_status_t status;
	} cases[] = {
		{CPU::uninitialized_status, kordo_uninitialized_cpu},
		{CPU::enabled_status, kordo_enabled_cpu},
		{CPU::enabling_status, kordo_enabling_cpu},
		{CPU::disabled_status, kordo_disabled_cpu},
		{CPU::disabling_status, kordo_disabling_cpu},
		{CPU::lent_status, kordo_lent_cpu},
		{CPU::lending_status, kordo_lending_cpu},
		{CPU::acquired_status, kordo_acquired_cpu},
		{CPU::acquired_enabled_status, kordo_acquired_enabled_cpu},
		{CPU::returned_status, kordo_returned_cpu},
		{CPU::shutting_down_status, kordo_shutting_down_cpu},
		{CPU::shutdown_status, kordo_shutdown_cpu},
	};
	for (auto &c : cases) {
		cpu->getActivationStatus().store(c.state);
		EXPECT_EQ(kordo_get_cpu_status(id), c.status) << c.state;
		EXPECT_EQ((int) kordo_get_cpu_status(id), (int) c.state + 1);
	}
	cpu->getActivationStatus().store(old);

	EXPECT_EQ(kordo_get_cpu_status(-1), kordo_invalid_cpu_status);
	EXPECT_EQ(kordo_get_cpu_status(CPU_SETSIZE + 5), kordo_invalid_cpu_status);
	// A CPU of the machine outside the process's set.
	std::vector<long> mine = processCPUs();
	for (long other = 0; other < 64; other++) {
		if (std::find(mine.begin(), mine.end(), other) == mine.end()) {
			EXPECT_EQ(kordo_get_cpu_status(other), kordo_invalid_cpu_status) << other;
			break;
		}
	}
}

// On a thread that is no worker the "current" queries answer 0, the zolt_
// ones refuse; on a worker they name its CPU.
TEST(CPUQueriesTest, CurrentCPU)
{
	EXPECT_EQ(kordo_get_current_system_cpu(), 0);
	EXPECT_EQ(kordo_get_current_virtual_cpu(), 0u);
	uint64_t id = 12345;
	EXPECT_EQ(zolt_cpu_logical_id(&id), ZOLT_ERR_OUTSIDE_TASK);
	EXPECT_EQ(zolt_cpu_system_id(&id), ZOLT_ERR_OUTSIDE_TASK);
	EXPECT_EQ(id, 12345u);
	EXPECT_EQ(zolt_cpu_logical_id(nullptr), ZOLT_ERR_PARAMETER);
	EXPECT_EQ(zolt_cpu_system_id(nullptr), ZOLT_ERR_PARAMETER);

	const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
	for (size_t i = 0; i < cpus.size(); i++) {
		SCOPED_TRACE(i);
		std::thread player([&] {
			PlayedWorker played(cpus[i]);
			played.play();
			EXPECT_EQ(kordo_get_current_virtual_cpu(), (unsigned int) i);
			EXPECT_EQ(kordo_get_current_system_cpu(), (long) cpus[i]->getSystemCPUId());
			uint64_t logical = ~(uint64_t) 0, system = ~(uint64_t) 0;
			EXPECT_EQ(zolt_cpu_logical_id(&logical), ZOLT_SUCCESS);
			EXPECT_EQ(zolt_cpu_system_id(&system), ZOLT_SUCCESS);
			EXPECT_EQ(logical, i);
			EXPECT_EQ(system, cpus[i]->getSystemCPUId());
			// The null test comes before the thread test.
			EXPECT_EQ(zolt_cpu_logical_id(nullptr), ZOLT_ERR_PARAMETER);
		});
		player.join();
	}
}

TEST(CPUQueriesTest, ManagerAnswers)
{
	EXPECT_EQ(kordo_is_kmr_enabled(), 0);
	// A single node, or a dependency system without data tracking: off.
	EXPECT_EQ(kordo_is_numa_tracking_enabled(), 0);
}

TEST(CPUQueriesDeathTest, IteratorAssertions)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(kordo_cpus_get(nullptr), "it != 0");
	EXPECT_DEATH(kordo_cpus_get_virtual(nullptr), "it != 0");
	EXPECT_DEATH(kordo_cpus_get_numa(nullptr), "it != 0");
}
