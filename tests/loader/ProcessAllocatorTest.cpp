// The process's global allocator that the loader library supplies: a
// program linked the way user programs are runs its checks in a fresh
// process behind the fake variant, so that nothing but the loader decides
// which malloc it gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

TEST(ProcessAllocator, ProgramLinkedWithTheLoader)
{
	std::vector<std::string> env = {
		"KORDO_CONFIG_OVERRIDE=version.debug=false,version.instrument=none,version.dependencies=good,"
		"loader.library_path=" PROCESS_ALLOCATOR_FAKE_DIR,
	};
	// The sanitizer stages' settings reach the program too.
	for (const char *name : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" }) {
		if (const char *value = getenv(name))
			env.push_back(std::string(name) + "=" + value);
	}
	Scratch scratch;
	const Outcome outcome = run(PROCESS_ALLOCATOR_PROGRAM, {}, env, scratch);
	EXPECT_EQ(outcome.status, 0) << "stdout:\n" << outcome.out << "\nstderr:\n" << outcome.err;
	// Every check ran: none of them may be skipped where jemalloc is expected.
	EXPECT_NE(outcome.out.find("[  PASSED  ]"), std::string::npos) << outcome.out;
	if (PROCESS_ALLOCATOR_EXPECTED) {
		EXPECT_EQ(outcome.out.find("[  SKIPPED ]"), std::string::npos) << outcome.out;
	}
}
