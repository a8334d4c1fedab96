// The hand-over between the initial thread and the main task, run over and
// over in fresh processes: main returning before the initial thread waits
// ("quick") and while it waits ("busy").  The program links the main
// wrapper's parts with the test core, so it also runs under the sanitizers,
// whose reports end up in its standard error.
#include <gtest/gtest.h>

#include <string>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {

struct StressCase {
	const char *mode;
	const char *out;
};

class MainHandOver : public ::testing::TestWithParam<StressCase> {
};

TEST_P(MainHandOver, ReturnsMainsStatusEveryTime)
{
	const StressCase &c = GetParam();
	for (int round = 0; round < 20; round++) {
		Scratch scratch;
		std::vector<std::string> env;
		for (const char *name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "KORDO_CONFIG"}) {
			const char *value = getenv(name);
			if (value != nullptr)
				env.push_back(std::string(name) + "=" + value);
		}
		const Outcome outcome = run(ENTRY_STRESS_PROGRAM, {c.mode}, env, scratch);
		ASSERT_EQ(outcome.status, 11) << "round " << round << "\n" << outcome.err;
		ASSERT_EQ(outcome.out.rfind(c.out, 0), 0u) << "round " << round << "\n" << outcome.out;
		// The report follows main's line: one line per registry entry.
		ASSERT_NE(outcome.out.find("\nstress\tstring\tversion\t"), std::string::npos) << outcome.out;
		ASSERT_EQ(outcome.err, "") << "round " << round;
	}
}

INSTANTIATE_TEST_SUITE_P(Entry, MainHandOver, ::testing::Values(
	StressCase{"quick", "children=0\n"},
	StressCase{"busy", "children=64\n"}),
	[](const ::testing::TestParamInfo<StressCase> &info) { return std::string(info.param.mode); });

} // namespace
