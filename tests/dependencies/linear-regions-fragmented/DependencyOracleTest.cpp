// Random nested programs against the sequential model, on every CPU.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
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

	// The same programs with reductions over overlapping and nested parts of
	// two more areas, several states at once in each.
	class OracleReductionPiecesTest : public ::testing::TestWithParam<uint32_t> {
	};

	TEST_P(OracleReductionPiecesTest, RandomProgram)
	{
		for (int repetition = 0; repetition < 5; repetition++) {
			DependencyOracle oracle(GetParam(), 40, (GetParam() % 2 != 0) ? 30 : 0, false, true);
			oracle.run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << GetParam() << ", repetition " << repetition << ", " << oracle.size() << " tasks";
				return;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, OracleReductionPiecesTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u));

	// Programs that once failed the soak, replayed at the soak's size, often
	// enough to meet the interleaving that failed (one run in a few).  The
	// earlier ones come from soaks before the soak's programs gained the
	// commutative option and the reduction pieces.
	struct SoakSeed {
		uint32_t _seed;
		bool _beforePieces;
	};

	void PrintTo(const SoakSeed &seed, std::ostream *os)
	{
		*os << seed._seed;
	}

	class OracleSoakSeedTest : public ::testing::TestWithParam<SoakSeed> {
	};

	TEST_P(OracleSoakSeedTest, SoakProgram)
	{
		const uint32_t seed = GetParam()._seed;
		DependencyOracle::SoakOptions options = DependencyOracle::soakOptions(seed);
		if (GetParam()._beforePieces) {
			options._commutative = false;
			options._reductionPieces = false;
		}
		for (int repetition = 0; repetition < 40; repetition++) {
			std::unique_ptr<DependencyOracle> oracle = DependencyOracle::soakProgram(seed, options);
			oracle->run(oracleWorkers());
			if (::testing::Test::HasFailure()) {
				ADD_FAILURE() << "seed " << seed << ", repetition " << repetition << ", " << oracle->size() << " tasks";
				return;
			}
		}
	}

	// 2171030750: commutative satisfiability overtaken by read and write.
	// 2342675298: a reduction's write overtook its predecessor's state.
	// 426311916: the region's own slot combined privately, counted twice.
	INSTANTIATE_TEST_SUITE_P(Seeds, OracleSoakSeedTest, ::testing::Values(
		SoakSeed {2171030750u, true}, SoakSeed {2342675298u, true}, SoakSeed {426311916u, true}),
		[](const ::testing::TestParamInfo<SoakSeed> &info) { return std::to_string(info.param._seed); });
}
