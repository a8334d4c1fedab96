// Random nested programs against the sequential model, on every CPU, with
// every access declared as an array section: sections registered by many
// threads at once order the tasks exactly as their linear forms would.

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
	class SectionsOracleTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(SectionsOracleTest, RandomProgram)
	{
		for (int repetition = 0; repetition < 5; repetition++) {
			DependencyOracle oracle(GetParam(), 40);
			oracle.declareAsSections();
			oracle.run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << GetParam() << ", repetition " << repetition << ", " << oracle.size() << " tasks";
				return;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, SectionsOracleTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));
}
