// A program of the model on the verbose variants, tried as a new user would:
// "kordo.toml" in the working folder names the verbose instrumentation, the
// program runs, and its log is read.  On the optimised variant and its
// debug twin.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {
	struct Line {
		long long nanoseconds;
		std::string text;
	};

	//! The log's lines ("<seconds>.<nine digits> <text>"); other lines (the
	//! program's own, warnings) are left out.
	std::vector<Line> logLines(std::string const &text)
	{
		std::vector<Line> result;
		for (std::string const &line : lines(text)) {
			size_t const dot = line.find('.');
			size_t const space = line.find(' ');
			if (dot == std::string::npos || space != dot + 10 || line.find_first_not_of("0123456789") != dot)
				continue;
			result.push_back({std::stoll(line.substr(0, dot)) * 1000000000 + std::stoll(line.substr(dot + 1, 9)),
				line.substr(space + 1)});
		}
		return result;
	}

	size_t count(std::vector<Line> const &log, std::string const &part)
	{
		size_t n = 0;
		for (Line const &line : log)
			n += (line.text.find(part) != std::string::npos);
		return n;
	}

	class VerboseProgramTest : public ::testing::TestWithParam<char const *> {
	protected:
		Scratch _scratch;

		//! Runs the program with a kordo.toml of the verbose variant (debug
		//! as the parameter says) and the given verbose section.
		Outcome runWith(std::string const &verboseSection)
		{
			std::string const cwd = _scratch.dir() + "/cwd";
			mkdir(cwd.c_str(), 0700);
			std::string const path = cwd + "/kordo.toml";
			std::ofstream(path) << "[version]\ndebug = " << GetParam()
				<< "\ndependencies = \"regions\"\ninstrument = \"verbose\"\n"
				<< "[instrument.verbose]\n" << verboseSection;
			chmod(path.c_str(), 0644);
			return run(VERBOSE_PROGRAM, {}, {}, _scratch, 120);
		}

		std::string logFile() const
		{
			return _scratch.dir() + "/cwd/verbose.log";
		}
	};
}

TEST_P(VerboseProgramTest, LogsItsTasksInTimeOrder)
{
	Outcome const outcome = runWith("output_file = \"" + logFile() + "\"\n");
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "chained=20 locked=20\n");
	EXPECT_EQ(outcome.err, "");
	std::vector<Line> const log = logLines(slurp(logFile()));
	ASSERT_FALSE(log.empty());

	for (size_t i = 1; i < log.size(); i++)
		ASSERT_LE(log[i - 1].nanoseconds, log[i].nanoseconds) << "line " << i << ": " << log[i].text;

	// Every task that starts ends, once, after it started: main (task 0)
	// and its forty children.
	std::map<std::string, int> open;
	size_t started = 0;
	for (Line const &line : log) {
		size_t const start = line.text.find(" --> Task ");
		size_t const end = line.text.find(" <-- Task ");
		if (start != std::string::npos) {
			std::string const task = line.text.substr(start + 10);
			EXPECT_EQ(open[task]++, 0) << "task " << task << " started twice";
			started++;
		} else if (end != std::string::npos) {
			std::string const task = line.text.substr(end + 10);
			EXPECT_EQ(open[task]--, 1) << "task " << task << " ended without starting";
		}
	}
	EXPECT_EQ(started, 41u);
	for (auto const &task : open)
		EXPECT_EQ(task.second, 0) << "task " << task.first << " never ended";

	// The default areas: creation, the taskwait and the mutex too.
	EXPECT_EQ(count(log, " --> AddTask "), 41u);
	EXPECT_EQ(count(log, " --> AddTask 0 main"), 1u);
	EXPECT_EQ(count(log, " chain VerboseProgram.c:80"), 20u);
	EXPECT_EQ(count(log, " --> TaskWait VerboseProgram.c:96 task:0"), 1u);
	EXPECT_EQ(count(log, " --> UserMutex "), 20u);
	EXPECT_EQ(count(log, " <-- UserMutex "), 20u);
	EXPECT_EQ(count(log, "TaskStatusChange"), 0u);
}

TEST_P(VerboseProgramTest, AreasChooseTheLines)
{
	Outcome const outcome = runWith("areas = [\"TaskExecution\", \"TaskStatus\"]\noutput_file = \"" + logFile() + "\"\n");
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	std::vector<Line> const log = logLines(slurp(logFile()));
	EXPECT_EQ(count(log, " --> Task "), 41u);
	EXPECT_GT(count(log, " <-> TaskStatusChange "), 0u);
	EXPECT_EQ(count(log, "AddTask"), 0u);
	EXPECT_EQ(count(log, "UserMutex"), 0u);
	EXPECT_EQ(count(log, "TaskWait"), 0u);
}

TEST_P(VerboseProgramTest, UnknownAreaWarnsAndTheRunGoesOn)
{
	Outcome const outcome = runWith("areas = [\"TaskExecution\", \"TaskExecutions\"]\noutput_file = \"" + logFile() + "\"\n");
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "chained=20 locked=20\n");
	EXPECT_EQ(outcome.err, "Warning: ignoring unknown 'taskexecutions' verbose instrumentation\n");
	EXPECT_EQ(count(logLines(slurp(logFile())), " <-- Task "), 41u);
}

TEST_P(VerboseProgramTest, OutputInAMissingFolderWarnsAndLogsOnStandardError)
{
	std::string const missing = _scratch.dir() + "/cwd/missing/verbose.log";
	Outcome const outcome = runWith("output_file = \"" + missing + "\"\n");
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "chained=20 locked=20\n");
	std::vector<std::string> const said = lines(outcome.err);
	ASSERT_FALSE(said.empty());
	EXPECT_EQ(said[0], "Warning: cannot open the verbose instrumentation output file '" + missing
		+ "' (No such file or directory); writing the log to standard error");
	EXPECT_EQ(count(logLines(outcome.err), " <-- Task "), 41u);
}

INSTANTIATE_TEST_SUITE_P(Variants, VerboseProgramTest, ::testing::Values("false", "true"),
	[](::testing::TestParamInfo<char const *> const &info) {
		return std::string(info.param[0] == 't' ? "Debug" : "Optimized");
	});
