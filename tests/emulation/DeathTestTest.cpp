// Death tests must capture exactly what the dying process wrote, in either
// style, natively and under the emulator (see EmulatedTestMain.cpp).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {
	[[noreturn]] void writeAndAbort()
	{
		fputs("last words\n", stderr);
		abort();
	}

	[[noreturn, maybe_unused]] void writeAndFault()
	{
		fputs("last words\n", stderr);
		raise(SIGSEGV);
		abort();
	}

	void abortAgain(int)
	{
		fputs("handled\n", stderr);
		signal(SIGABRT, SIG_DFL);
		raise(SIGABRT);
	}

	class StyleDeathTest : public testing::TestWithParam<const char *> {
	protected:
		void SetUp() override
		{
			GTEST_FLAG_SET(death_test_style, GetParam());
		}
	};
}

TEST_P(StyleDeathTest, CapturesExactlyTheChildsOutput)
{
	// A second thread makes the threadsafe style re-execute the program.
	std::thread bystander([] { usleep(100 * 1000); });
	EXPECT_EXIT(writeAndAbort(), testing::KilledBySignal(SIGABRT), "^last words\n$");
#if !defined(__SANITIZE_ADDRESS__)
	// AddressSanitizer reports a fault itself and exits.
	EXPECT_EXIT(writeAndFault(), testing::KilledBySignal(SIGSEGV), "^last words\n$");
#endif
	EXPECT_EXIT({ fputs("last words\n", stderr); _exit(3); }, testing::ExitedWithCode(3), "^last words\n$");
	bystander.join();
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleDeathTest, testing::Values("fast", "threadsafe"));

// Only a re-executed child can be filtered whatever it does with its signals.
TEST(ThreadsafeDeathTest, KeepsTheChildsSignalsAndExitCodes)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			signal(SIGABRT, abortAgain);
			writeAndAbort();
		},
		testing::KilledBySignal(SIGABRT), "^last words\nhandled\n$");
	// An exit code above 128 is not a signal.
	EXPECT_EXIT({ fputs("last words\n", stderr); _exit(134); }, testing::ExitedWithCode(134), "^last words\n$");
	EXPECT_EXIT(_exit(0), testing::ExitedWithCode(0), "^$");
}
