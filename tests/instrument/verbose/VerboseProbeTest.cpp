// The verbose back-end's options, one process per case (they are read once
// per process): which areas a value of instrument.verbose.areas turns on,
// where the log goes, and the first identifiers of a process.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/config/ProbeRunner.hpp"

namespace {
	// Splits at newlines and drops the newline itself. A final newline adds no empty element, so
	// "a\nb\n" gives two lines and an empty text gives none, while a blank line in the middle
	// stays as an empty string and counts in the size checks below.
	std::vector<std::string> lines(std::string const &text)
	{
		std::vector<std::string> result;
		std::istringstream stream(text);
		for (std::string line; std::getline(stream, line);)
			result.push_back(line);
		return result;
	}

	// Puts the values into a one-line TOML array: {"all", "!TaskStatus"} becomes areas = ["all",
	// "!TaskStatus"]. Nothing is escaped, so a value must hold no quote or backslash.
	std::string areasFile(std::vector<std::string> const &values)
	{
		std::string text = "[instrument.verbose]\nareas = [";
		for (size_t i = 0; i < values.size(); i++)
			text += (i == 0 ? "\"" : ", \"") + values[i] + "\"";
		return text + "]\n";
	}

	// The order matters: the probe prints areas in the order of its own table and the test
	// compares the lists element by element. An area added to or moved in that table needs the
	// same change here.
	std::vector<std::string> const everyArea = {
		"addtask", "blocking", "computeplacemanagement", "dependenciesautomatamessages", "dependenciesbyaccess",
		"dependenciesbyaccesslinks", "dependenciesbygroup", "leaderthread", "reductions", "taskexecution",
		"taskstatus", "taskwait", "threadmanagement", "usermutex", "logmessages"};

	// Keeps the order of the full list. The comparison is exact, so the name must be spelled in
	// lower case as above; "TaskStatus" would exclude nothing.
	std::vector<std::string> allBut(std::string const &excluded)
	{
		std::vector<std::string> result;
		for (std::string const &area : everyArea) {
			if (area != excluded)
				result.push_back(area);
		}
		return result;
	}

	// One row of the table below. It holds only a pointer to the option's values, so these are
	// namespace-scope vectors that outlive the test run.
	struct AreasCase {
		char const *label;
		//! Null: the option is not in the file.
		std::vector<std::string> const *values;
		// Lower-case names in the order the probe prints them.
		std::vector<std::string> enabled;
		// Only the rejected words, in lower case and with any leading "!"; the test builds the
		// full message around them. Their order is free.
		std::vector<std::string> warnings;
	};

	// GoogleTest finds this by argument-dependent lookup and shows the label when a case fails,
	// rather than a dump of the struct.
	void PrintTo(AreasCase const &c, std::ostream *os)
	{
		*os << c.label;
	}

	std::vector<std::string> const allWithoutTaskStatus = {"all", "!TaskStatus"};
	std::vector<std::string> const withoutTaskStatusThenAll = {"!TaskStatus", "all"};
	std::vector<std::string> const taskWait = {"TaskWait"};
	// "ALLX" checks that "all" has to match as a whole word and not as a prefix.
	std::vector<std::string> const unknownWords = {"TaskWait", "Bogus", "!NoSuchArea", "ALLX"};
	std::vector<std::string> const allAndNotAll = {"all", "!all"};
	// The name and its exclusion differ in case and must still cancel out, which leaves only the
	// user mutex area.
	std::vector<std::string> const nameThenItsExclusion = {"TASKWAIT", "usermutex", "!taskwait"};

	class VerboseAreasTest : public ::testing::TestWithParam<AreasCase> {
	protected:
		ProbeRunner _runner;
	};
}

TEST_P(VerboseAreasTest, ValueTurnsOnItsAreas)
{
	AreasCase const &c = GetParam();
	// For a null pointer the file gets an unrelated section, so the option is absent, which is a
	// different case from an empty list.
	std::string const file = _runner.writeFile(c.values != nullptr ? areasFile(*c.values) : "[version]\ndebug = false\n");
	ProbeResult const result = _runner.run(KORDO_VERBOSE_PROBE, file.c_str(), nullptr, {"areas"});
	ASSERT_TRUE(result.exited) << result.err;
	ASSERT_EQ(result.status, 0) << result.err;
	std::vector<std::string> expected;
	for (std::string const &area : c.enabled)
		expected.push_back("area=" + area);
	EXPECT_EQ(lines(result.out), expected);
	std::vector<std::string> warnings;
	for (std::string const &word : c.warnings)
		warnings.push_back("Warning: ignoring unknown '" + word + "' verbose instrumentation");
	// Standard error must hold the warnings and nothing else. Both sides are sorted, so the order
	// of the warnings is not checked, but a missing or repeated one still fails.
	std::vector<std::string> said = lines(result.err);
	std::sort(said.begin(), said.end());
	std::sort(warnings.begin(), warnings.end());
	EXPECT_EQ(said, warnings);
}

INSTANTIATE_TEST_SUITE_P(Values, VerboseAreasTest, ::testing::Values(
	AreasCase{"AllButTaskStatus", &allWithoutTaskStatus, allBut("taskstatus"), {}},
	AreasCase{"ExclusionBeforeAll", &withoutTaskStatusThenAll, allBut("taskstatus"), {}},
	AreasCase{"TaskWaitAlone", &taskWait, {"taskwait"}, {}},
	AreasCase{"UnknownWordsWarnLowerCased", &unknownWords, {"taskwait"}, {"bogus", "!nosucharea", "allx"}},
	AreasCase{"AllWithNotAll", &allAndNotAll, everyArea, {"!all"}},
	AreasCase{"ExclusionWinsOverTheName", &nameThenItsExclusion, {"usermutex"}, {}},
	AreasCase{"Default", nullptr,
		{"addtask", "blocking", "dependenciesautomatamessages", "reductions", "taskexecution", "taskwait",
			"usermutex", "logmessages"}, {}}),
	[](::testing::TestParamInfo<AreasCase> const &info) { return std::string(info.param.label); });

namespace {
	class VerboseOutputTest : public ::testing::Test {
	protected:
		ProbeRunner _runner;

		// Runs the probe's "log" case with the path copied unescaped into a TOML string.
		ProbeResult runWithOutput(std::string const &outputFile)
		{
			std::string const file = _runner.writeFile(
				"[instrument.verbose]\noutput_file = \"" + outputFile + "\"\n");
			return _runner.run(KORDO_VERBOSE_PROBE, file.c_str(), nullptr, {"log"});
		}

		// Looks for a part of the line only, because the text in front of it varies between runs.
		// The 42 is the task number the probe passes to startTask.
		static bool hasLogLine(std::string const &text)
		{
			for (std::string const &line : lines(text)) {
				if (line.find(" ExternalThread:external --> Task 42") != std::string::npos)
					return true;
			}
			return false;
		}
	};
}

// Standard error redirected to a file: the log goes through the process's
// own standard error, so the program's lines before, between and after it
// all survive (opening "/dev/stderr" anew truncated the file, and the log
// then wrote over the program's later lines).
TEST_F(VerboseOutputTest, StandardErrorKeepsTheProgramsOwnLines)
{
	ProbeResult const result = runWithOutput("/dev/stderr");
	ASSERT_EQ(result.status, 0) << result.err;
	std::vector<std::string> const said = lines(result.err);
	// Three lines of the program and one of the log.
	ASSERT_EQ(said.size(), 4u) << result.err;
	EXPECT_EQ(said[0], "program line 1");
	EXPECT_EQ(said[1], "program line 2");
	// The probe logs the task before it writes its second line, yet the log line is expected after
	// it: the text comes out with the flush at shutdown.
	EXPECT_TRUE(hasLogLine(said[2])) << said[2];
	EXPECT_EQ(said[3], "program line 3");
	EXPECT_EQ(result.out, "");
}

TEST_F(VerboseOutputTest, StandardOutputIsTheProcesss)
{
	ProbeResult const result = runWithOutput("/dev/stdout");
	ASSERT_EQ(result.status, 0) << result.err;
	EXPECT_TRUE(hasLogLine(result.out)) << result.out;
	// An exact comparison, so neither a warning nor a copy of the log may reach standard error.
	EXPECT_EQ(result.err, "program line 1\nprogram line 2\nprogram line 3\n");
}

TEST_F(VerboseOutputTest, FileGetsTheLog)
{
	std::string const path = _runner.directory() + "/verbose.log";
	ProbeResult const result = runWithOutput(path);
	ASSERT_EQ(result.status, 0) << result.err;
	// Read only after the probe has ended, when its shutdown has already flushed the log.
	std::ifstream file(path);
	std::ostringstream text;
	text << file.rdbuf();
	EXPECT_TRUE(hasLogLine(text.str())) << text.str();
	EXPECT_EQ(lines(text.str()).size(), 1u);
	EXPECT_EQ(result.err, "program line 1\nprogram line 2\nprogram line 3\n");
}

// A file that cannot be opened: a warning naming it, and the log on
// standard error instead of nowhere.
TEST_F(VerboseOutputTest, FileThatCannotBeOpenedWarnsAndLogsOnStandardError)
{
	std::string const path = _runner.directory() + "/no-such-folder/verbose.log";
	ProbeResult const result = runWithOutput(path);
	ASSERT_EQ(result.status, 0) << result.err;
	std::vector<std::string> const said = lines(result.err);
	// The warning is the fifth line, next to the program's three and the log's one.
	ASSERT_EQ(said.size(), 5u) << result.err;
	EXPECT_EQ(said[0], "program line 1");
	// Its place right after the first program line shows that the file is opened during
	// initialization and not at the first flush.
	EXPECT_EQ(said[1], "Warning: cannot open the verbose instrumentation output file '" + path
		+ "' (No such file or directory); writing the log to standard error");
	EXPECT_EQ(said[2], "program line 2");
	EXPECT_TRUE(hasLogLine(said[3])) << said[3];
	EXPECT_EQ(said[4], "program line 3");
}

// Task numbers from 0, access numbers from 1, thread numbers of both kinds
// from 0.
TEST(VerboseFirstIdsTest, EveryKindStartsAtItsFirstNumber)
{
	ProbeRunner runner;
	std::string const file = runner.writeFile("[version]\ndebug = false\n");
	// Needs a process of its own, since the identifiers are the first ones only while nothing else
	// has taken any.
	ProbeResult const result = runner.run(KORDO_VERBOSE_PROBE, file.c_str(), nullptr, {"ids"});
	ASSERT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(result.out, "task=0 access=1 thread=0 external-thread=0\n");
}
