// The oracle with fresh random seeds and larger programs for as long as
// ORACLE_SOAK_SECONDS says; skipped when it is not set, so that the ordinary
// suite stays short.  ORACLE_SEED repeats one seed, ORACLE_SOAK_VERBOSE
// prints every seed before its run (an internal check stops the process),
// ORACLE_WORKERS sets the number of worker threads, ORACLE_SOAK_PROGRAM prints
// each program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "DependencyOracle.hpp"
#include "HostEnvironment.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

// Reduction areas are sized by the CPU count.
static ::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

TEST(OracleSoak, RandomSeeds)
{
	const char *value = getenv("ORACLE_SOAK_SECONDS");
	if (value == nullptr)
		GTEST_SKIP() << "set ORACLE_SOAK_SECONDS to soak";
	double seconds = atof(value);

	unsigned cpus = std::thread::hardware_concurrency();
	size_t workers = (cpus > 1) ? cpus - 1 : 1;
	if (getenv("ORACLE_WORKERS") != nullptr)
		workers = (size_t) atoi(getenv("ORACLE_WORKERS"));
	std::random_device device;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	size_t programs = 0;
	size_t tasks = 0;
	while (std::chrono::steady_clock::now() < deadline) {
		uint32_t seed = (getenv("ORACLE_SEED") != nullptr) ? (uint32_t) strtoul(getenv("ORACLE_SEED"), nullptr, 10) : device();
		if (getenv("ORACLE_SOAK_VERBOSE") != nullptr)
			std::fprintf(stderr, "seed %u\n", seed);
		DependencyOracle oracle(seed, DependencyOracle::soakTopLevelTasks(seed), DependencyOracle::soakReleasePercent(seed));
		if (getenv("ORACLE_SOAK_PROGRAM") != nullptr)
			std::fprintf(stderr, "%s", oracle.describe().c_str());
		oracle.run(workers);
		programs++;
		tasks += oracle.size();
		if (::testing::Test::HasFailure()) {
			ADD_FAILURE() << "seed " << seed;
			return;
		}
	}
	std::printf("%zu programs, %zu tasks\n", programs, tasks);
}
