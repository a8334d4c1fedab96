// Random nested programs rich in commutative accesses against the sequential
// model, on every CPU: commutative tasks over shared bytes never overlap in
// time, whatever order they run in, and stay ordered against every other
// kind, also when weak commutative parents hand their bytes to children.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "DependencyOracle.hpp"
#include "HostEnvironment.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

namespace {
	// The oracle's programs may hold reductions, whose slots need the CPUs.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	class CommutativeOracleTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(CommutativeOracleTest, RandomProgram)
	{
		for (int repetition = 0; repetition < 5; repetition++) {
			DependencyOracle oracle(GetParam(), 40, 0, true);
			oracle.run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << GetParam() << ", repetition " << repetition << ", " << oracle.size() << " tasks";
				return;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, CommutativeOracleTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u));
}
