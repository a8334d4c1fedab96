// Random nested programs against the sequential model, on every CPU.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "DependencyOracle.hpp"
#include "HostEnvironment.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

// Reduction areas are sized by the CPU count.
static ::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

namespace {
	void runRepeatedly(uint32_t seed, size_t topLevelTasks, int repetitions, unsigned releasePercent = 0)
	{
		for (int repetition = 0; repetition < repetitions; repetition++) {
			DependencyOracle oracle(seed, topLevelTasks, releasePercent);
			oracle.run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << seed << ", repetition " << repetition << ", " << oracle.size() << " tasks";
				return;
			}
		}
	}

	class OracleTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(OracleTest, RandomProgram)
	{
		runRepeatedly(GetParam(), 40, 5);
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, OracleTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u));

	// The same programs with early releases: a task's successors over the
	// part it released may start before it ends, no one else may.
	class OracleEarlyReleaseTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(OracleEarlyReleaseTest, RandomProgram)
	{
		runRepeatedly(GetParam(), 40, 5, 70);
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, OracleEarlyReleaseTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u));

	// Programs that once failed the soak, replayed at the soak's size, often
	// enough to meet the interleaving that failed (one run in a few).
	class OracleSoakSeedTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(OracleSoakSeedTest, SoakProgram)
	{
		runRepeatedly(GetParam(), DependencyOracle::soakTopLevelTasks(GetParam()), 40,
			DependencyOracle::soakReleasePercent(GetParam()));
	}

	// 2171030750: commutative satisfiability overtaken by read and write.
	// 2342675298: a reduction's write overtook its predecessor's state.
	// 426311916: the region's own slot combined privately, counted twice.
	INSTANTIATE_TEST_SUITE_P(Seeds, OracleSoakSeedTest, ::testing::Values(2171030750u, 2342675298u, 426311916u));
}
