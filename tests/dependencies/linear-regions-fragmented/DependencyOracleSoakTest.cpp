// The oracle with fresh random seeds and larger programs for as long as
// ORACLE_SOAK_SECONDS says; skipped when it is not set, so that the ordinary
// suite stays short (CI runs it through run-oracle-soak.sh in its sanitizer
// stages).  Every seed is printed before its run, so that the last one
// printed is the one that failed even when an internal check or a sanitizer
// ends the process.  ORACLE_SEED repeats one seed, ORACLE_WORKERS sets the
// number of worker threads, ORACLE_SOAK_PROGRAM prints each program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

	size_t workers = oracleWorkers();
	std::random_device device;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	size_t programs = 0;
	size_t tasks = 0;
	while (std::chrono::steady_clock::now() < deadline) {
		uint32_t seed = (getenv("ORACLE_SEED") != nullptr) ? (uint32_t) strtoul(getenv("ORACLE_SEED"), nullptr, 10) : device();
		std::printf("oracle soak seed %u\n", seed);
		std::fflush(stdout);
		std::unique_ptr<DependencyOracle> oracle = DependencyOracle::soakProgram(seed, DependencyOracle::soakOptions(seed));
		if (getenv("ORACLE_SOAK_PROGRAM") != nullptr)
			std::fprintf(stderr, "%s", oracle->describe().c_str());
		oracle->run(workers);
		programs++;
		tasks += oracle->size();
		if (::testing::Test::HasFailure()) {
			ADD_FAILURE() << "oracle soak seed " << seed << " failed";
			return;
		}
	}
	std::printf("%zu programs, %zu tasks, %zu workers\n", programs, tasks, workers);
}
