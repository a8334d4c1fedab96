// Random nested programs with every access kind at once, against the
// sequential model, on every CPU: reads, writes, concurrent, commutative
// and reduction accesses, weak and strong, commutative parents with
// commutative children, reductions over overlapping and nested parts, early
// releases of parts of accesses, and every declaration made as an array
// section.

#include <gtest/gtest.h>

#include <tuple>

#include "DependencyOracle.hpp"
#include "HostEnvironment.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

namespace {
	// Reduction areas are sized by the CPU count.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());


	class AllKindsOracleTest : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {
	};

	TEST_P(AllKindsOracleTest, RandomProgram)
	{
		const uint32_t seed = std::get<0>(GetParam());
		const bool sections = std::get<1>(GetParam());
		for (int repetition = 0; repetition < 5; repetition++) {
			DependencyOracle oracle(seed, 40, 30, true, true);
			if (sections)
				oracle.declareAsSections();
			oracle.run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << seed << (sections ? " as sections" : "") << ", repetition "
					<< repetition << ", " << oracle.size() << " tasks";
				return;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, AllKindsOracleTest,
		::testing::Combine(::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u), ::testing::Bool()));
}
