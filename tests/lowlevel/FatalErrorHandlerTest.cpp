/*
 * Pins down the exact text FatalErrorHandler writes, the stream it goes to, and how the process
 * dies after a fatal report. The forms that return and the fatal ones are tables of closures with
 * their expected output: the former run in this process under stream capture, the latter in a
 * death-test child. Further tests drive Boost's assertion hooks, let a second thread fail while
 * the first is still aborting, and have several threads report at once. The concurrent tests
 * number their lines, so that a torn, lost or repeated one can be told from the captured text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/assert.hpp>

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lowlevel/FatalErrorHandler.hpp"

using testing::Eq;
using testing::HasSubstr;
using testing::KilledBySignal;

namespace {
	// A C enumeration like the device kinds the runtime reports.
	enum TestDeviceKind { testFpgaDevice = 5 };

	struct CapturedOutput {
		std::string out;
		std::string err;
	};

	// Runs the report with both streams redirected, so a line on the wrong stream is seen as well.
	// The report must return: a fatal one would take the test process with it. Text still buffered
	// in std::cout when the capture ends would be missing from the result, hence the flush before
	// it is collected.
	CapturedOutput capture(const std::function<void()> &report)
	{
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		report();
		// Informational lines are not flushed by the handler itself.
		std::cout.flush();
		CapturedOutput result;
		result.err = testing::internal::GetCapturedStderr();
		result.out = testing::internal::GetCapturedStdout();
		return result;
	}

	struct ReportCase {
		const char *name;
		std::function<void()> report;
		std::string expectedStdout;
		std::string expectedStderr;
	};

	// GoogleTest prints a failing parameter through this operator, found because it shares the
	// namespace of ReportCase.
	std::ostream &operator<<(std::ostream &os, const ReportCase &c)
	{
		return os << c.name;
	}

	// Has static storage, so the closures in the tables can use it without capturing it.
	const std::string longText(300, 'x');

	// The values are picked so that a wrong conversion shows. 4294967296 + 1 must print as
	// 4294967297, where a cut to 32 bits would give 1; the unsigned maxima would turn into -1 if
	// read as signed; and '[' must come out as a character, not as its code. A false condition or
	// a zero error code must leave both streams untouched.
	std::vector<ReportCase> reportCases()
	{
		return {
			{"WarnConcatenatesWithoutSeparator", [] { FatalErrorHandler::warn("a", 5, "b"); }, "", "Warning: a5b\n"},
			{"WarnIfTrue", [] { FatalErrorHandler::warnIf(true, "disk ", std::string("full")); }, "", "Warning: disk full\n"},
			{"WarnIfTrueWithoutParts", [] { FatalErrorHandler::warnIf(true); }, "", "Warning: \n"},
			{"WarnIfFalseWritesNothing", [] { FatalErrorHandler::warnIf(false, "never"); }, "", ""},
			{"PrintGoesToStdoutWithoutPrefix", [] { FatalErrorHandler::print("value ", 7); }, "value 7\n", ""},
			{"PrintIfTrue", [] { FatalErrorHandler::printIf(true, "x"); }, "x\n", ""},
			{"PrintIfFalseWritesNothing", [] { FatalErrorHandler::printIf(false, "never"); }, "", ""},
			{"FailIfFalseWritesNothing", [] { FatalErrorHandler::failIf(false, "never", 1, 2); }, "", ""},
			{"HandleZeroWritesNothing", [] { FatalErrorHandler::handle(0, " never"); }, "", ""},
			{"NegativeInt", [] { FatalErrorHandler::warn(-42); }, "", "Warning: -42\n"},
			{"IntExtremes",
				[] { FatalErrorHandler::warn(std::numeric_limits<int32_t>::min(), " ", std::numeric_limits<int32_t>::max()); },
				"", "Warning: -2147483648 2147483647\n"},
			{"NegativeLong", [] { FatalErrorHandler::warn(-7L); }, "", "Warning: -7\n"},
			{"UnsignedAbove32Bits", [] { FatalErrorHandler::warn(uint64_t(4294967296ULL) + 1); }, "", "Warning: 4294967297\n"},
			{"UnsignedMax64", [] { FatalErrorHandler::warn(std::numeric_limits<uint64_t>::max()); }, "",
				"Warning: 18446744073709551615\n"},
			{"UnsignedMax32", [] { FatalErrorHandler::warn(std::numeric_limits<uint32_t>::max()); }, "",
				"Warning: 4294967295\n"},
			{"SizeAndUnsignedLong", [] { FatalErrorHandler::warn(size_t(12), "/", 13UL); }, "", "Warning: 12/13\n"},
			{"EnumPrintsAsNumber", [] { FatalErrorHandler::warn("device ", testFpgaDevice); }, "", "Warning: device 5\n"},
			{"CharacterPart", [] { FatalErrorHandler::print('[', 1, ']'); }, "[1]\n", ""},
			{"LongLineIsWhole", [] { FatalErrorHandler::warn(longText, 1, longText); }, "",
				"Warning: " + longText + "1" + longText + "\n"},
		};
	}

	class FatalErrorHandlerReportTest : public testing::TestWithParam<ReportCase> {
	};
}

TEST_P(FatalErrorHandlerReportTest, WritesExactLineToItsStream)
{
	const ReportCase &c = GetParam();
	CapturedOutput output = capture(c.report);
	EXPECT_EQ(output.out, c.expectedStdout);
	EXPECT_EQ(output.err, c.expectedStderr);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, FatalErrorHandlerReportTest, testing::ValuesIn(reportCases()),
	[](const testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.name); });

TEST(FatalErrorHandlerTest, EmitReasonPartsWritesPartsInOrderIntoAnyStream)
{
	std::ostringstream oss;
	FatalErrorHandler::emitReasonParts(oss);
	EXPECT_EQ(oss.str(), "");
	// Appends to the same stream. The parts bring their own blank, and 5000000000 does not fit in
	// 32 bits.
	FatalErrorHandler::emitReasonParts(oss, "a", -1, ' ', uint64_t(5000000000ULL));
	EXPECT_EQ(oss.str(), "a-1 5000000000");
}

// Fatal forms: the exact stderr of the dying process, and death by SIGABRT
// (not exit), so no exit handler or shutdown runs.

namespace {
	// Has no expected stdout, because a death test matches only the child's stderr.
	struct FatalCase {
		const char *name;
		std::function<void()> report;
		std::string expectedStderr;
	};

	std::ostream &operator<<(std::ostream &os, const FatalCase &c)
	{
		return os << c.name;
	}

	// The handle cases take the system's wording from strerror rather than spelling it out, so
	// they hold for any C library text. No separator follows that wording, which is why the first
	// part starts with a blank. A code without a meaning, -1, goes the same way.
	std::vector<FatalCase> fatalCases()
	{
		return {
			{"Fail", [] { FatalErrorHandler::fail("a", 5, "b"); }, "Error: a5b\n"},
			{"FailIfTrue", [] { FatalErrorHandler::failIf(true, "bad value ", -3, " of ", uint64_t(8589934592ULL)); },
				"Error: bad value -3 of 8589934592\n"},
			{"FailIfTrueWithoutParts", [] { FatalErrorHandler::failIf(true); }, "Error: \n"},
			{"HandleSystemTextDirectlyAfterPrefix",
				[] { FatalErrorHandler::handle(EINVAL, " when getting pthread's stacksize"); },
				std::string("Error: ") + strerror(EINVAL) + " when getting pthread's stacksize\n"},
			{"HandleWithSeveralParts", [] { FatalErrorHandler::handle(ENOMEM, " in ", "mmap", " of ", 4096); },
				std::string("Error: ") + strerror(ENOMEM) + " in mmap of 4096\n"},
			{"HandleUnknownCode", [] { FatalErrorHandler::handle(-1, " x"); },
				std::string("Error: ") + strerror(-1) + " x\n"},
			{"BoostAssertionFailed",
				[] { boost::assertion_failed("x > 0", "void f(int)", "Where.cpp", 42L); },
				"Error: Where.cpp:42 void f(int) Boost assertion failure when evaluating x > 0\n"},
			{"BoostAssertionFailedMsg",
				[] { boost::assertion_failed_msg("x > 0", "x must be positive", "void f(int)", "Where.cpp", 42L); },
				"Error: Where.cpp:42 void f(int) Boost assertion failure: x must be positive when evaluating x > 0\n"},
		};
	}

	class FatalErrorHandlerDeathTest : public testing::TestWithParam<FatalCase> {
	protected:
		void SetUp() override
		{
			// This style runs the test binary afresh for the child instead of only forking, so the
			// child does not inherit a state left by other threads.
			GTEST_FLAG_SET(death_test_style, "threadsafe");
		}
	};
}

TEST_P(FatalErrorHandlerDeathTest, WritesExactLineAndAborts)
{
	const FatalCase &c = GetParam();
	// Eq compares the whole stderr, so any extra output of the child fails the case. A normal
	// exit, with whatever status, fails it too.
	EXPECT_EXIT(c.report(), KilledBySignal(SIGABRT), Eq(c.expectedStderr));
}

INSTANTIATE_TEST_SUITE_P(Forms, FatalErrorHandlerDeathTest, testing::ValuesIn(fatalCases()),
	[](const testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.name); });

TEST(BoostAssertDeathTest, MacrosReachTheHooks)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const int one = 1;
	// Only the start, the file name and the end are matched, as the path, the line and the
	// spelling of the function depend on the build.
	EXPECT_EXIT(BOOST_ASSERT(one == 2), KilledBySignal(SIGABRT),
		testing::AllOf(testing::StartsWith("Error: "), HasSubstr("FatalErrorHandlerTest.cpp:"),
			testing::EndsWith(" Boost assertion failure when evaluating one == 2\n")));
	EXPECT_EXIT(BOOST_ASSERT_MSG(one == 2, "one is one"), KilledBySignal(SIGABRT),
		testing::AllOf(testing::StartsWith("Error: "),
			testing::EndsWith(" Boost assertion failure: one is one when evaluating one == 2\n")));
}

namespace {
	// Counts entries into the handler below. It also tells the second thread that the first has
	// reached its abort.
	std::atomic<int> abortsSeen(0);

	//! The first aborting thread parks here, as if it were still on its way
	//! out; the second one ends the process.  Only async-signal-safe calls.
	extern "C" void parkFirstAbort(int)
	{
		// fetch_add returns the old count: the first thread gets 0 and stays here, the second gets
		// 1 and goes on. The loop is needed because pause returns after any handled signal.
		if (abortsSeen.fetch_add(1, std::memory_order_release) == 0) {
			while (true)
				pause();
		}
		// The default action must be back before the raise, or the signal would lead to this
		// handler again instead of ending the process.
		signal(SIGABRT, SIG_DFL);
		raise(SIGABRT);
	}
}

// The main thread reports "first", aborts and parks in the handler, so it never returns from fail
// and the second thread needs no join. The second thread spins until the count is 1, reports
// "second" and aborts, which ends the process. This order fixes the order of the two expected
// lines.
TEST(FatalErrorHandlerLockDeathTest, SecondFailingThreadStillWritesItsLine)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// If the first fatal report kept the error lock, the second thread would
	// spin until the alarm ends the child with the wrong signal.
	EXPECT_EXIT(
		{
			alarm(10);
			signal(SIGABRT, parkFirstAbort);
			std::thread second([] {
				// Acquire: pairs with the handler's release, after the first line.
				while (abortsSeen.load(std::memory_order_acquire) == 0) {
				}
				FatalErrorHandler::fail("second");
			});
			FatalErrorHandler::fail("first");
		},
		KilledBySignal(SIGABRT), Eq("Error: first\nError: second\n"));
}

// Concurrent reporters: every line must come out whole, each exactly once.

namespace {
	class FatalErrorHandlerConcurrencyTest : public testing::TestWithParam<int> {
	protected:
		static constexpr int LinesPerThread = 200;

		//! Many parts per line, so that a per-part write would interleave.
		static void report(bool toStdout, int thread, int line)
		{
			if (toStdout)
				FatalErrorHandler::print("thread ", thread, " line ", line, " ", longText, " end");
			else
				FatalErrorHandler::warn("thread ", thread, " line ", line, " ", longText, " end");
		}

		// Reads the thread and line numbers back from each line, rebuilds the line from them and
		// compares the two, so a foreign fragment anywhere in it shows. The prefix becomes part of
		// a scanf format and must not contain '%'.
		static void checkLines(const std::string &text, const char *prefix, int threads)
		{
			std::set<std::pair<int, int>> seen;
			std::istringstream lines(text);
			std::string lineText;
			size_t count = 0;
			while (std::getline(lines, lineText)) {
				count++;
				int thread = -1, line = -1;
				std::string format = std::string(prefix) + "thread %d line %d ";
				ASSERT_EQ(sscanf(lineText.c_str(), format.c_str(), &thread, &line), 2) << lineText;
				std::ostringstream whole;
				whole << prefix << "thread " << thread << " line " << line << " " << longText << " end";
				ASSERT_EQ(lineText, whole.str());
				EXPECT_TRUE(seen.emplace(thread, line).second) << "duplicate " << lineText;
			}
			// With 4 threads both must be 800: the count shows lost or extra lines, the set shows
			// repeated ones.
			EXPECT_EQ(count, size_t(threads) * LinesPerThread);
			EXPECT_EQ(seen.size(), size_t(threads) * LinesPerThread);
			// back() on an empty string is undefined, so this has to stop the check first. The
			// final newline needs its own test because getline also accepts a last line without
			// one.
			ASSERT_FALSE(text.empty());
			EXPECT_EQ(text.back(), '\n');
		}

		static void runReporters(bool toStdout, int threads)
		{
			std::vector<std::thread> reporters;
			for (int t = 0; t < threads; t++) {
				// Copies t, since the loop goes on changing it while the thread runs. All threads
				// are joined before returning, so the capture around this call sees every line.
				reporters.emplace_back([=] {
					for (int l = 0; l < LinesPerThread; l++)
						report(toStdout, t, l);
				});
			}
			for (std::thread &reporter : reporters)
				reporter.join();
		}
	};
}

TEST_P(FatalErrorHandlerConcurrencyTest, WarningsNeverInterleaveWithinALine)
{
	const int threads = GetParam();
	CapturedOutput output = capture([&] { runReporters(false, threads); });
	EXPECT_EQ(output.out, "");
	checkLines(output.err, "Warning: ", threads);
}

TEST_P(FatalErrorHandlerConcurrencyTest, PrintsNeverInterleaveWithinALine)
{
	const int threads = GetParam();
	CapturedOutput output = capture([&] { runReporters(true, threads); });
	EXPECT_EQ(output.err, "");
	// A fatal assertion in checkLines leaves only that function, so it stays the last step of the
	// test.
	checkLines(output.out, "", threads);
}

INSTANTIATE_TEST_SUITE_P(Threads, FatalErrorHandlerConcurrencyTest, testing::Values(2, 4, 8));
