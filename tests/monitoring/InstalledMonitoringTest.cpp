// Monitoring as a new user meets it: the tree installed (staged with
// DESTDIR), a C program built against it with the main-wrapper object, and
// "kordo.toml" in the working folder with "monitoring.enabled",
// "monitoring.wisdom" and "monitoring.verbose" on.  The program runs there
// again and again: the first run writes the report and the wisdom file, the
// second starts from that wisdom, a run over a wisdom file cut in half warns
// and starts afresh, and the tracing variant's run leaves a trace that the
// checker accepts.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/lumo/TraceChecker.hpp"
#include "loader/ProgramRun.hpp"

namespace {
	const std::string wisdomName = ".kordo-monitoring-wisdom.json";
	const std::string reportName = "output-monitoring.txt";

	using entry_test::Outcome;
	using entry_test::slurp;

	//! Runs argv in workdir with exactly env (and PATH), collecting its
	//! output in files of scratch; at most five minutes.
	Outcome run(std::vector<std::string> const &argv, std::vector<std::string> const &env,
		std::string const &workdir, std::string const &scratch)
	{
		return entry_test::runIn(workdir, scratch, argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), env, 300);
	}

	void replaceLine(std::string &text, std::string const &line, std::string const &by)
	{
		const size_t at = text.find("\n" + line + "\n");
		if (at == std::string::npos)
			ADD_FAILURE() << "the installed kordo.toml has no line " << line;
		else
			text.replace(at + 1, line.size(), by);
	}

	class InstalledMonitoring : public ::testing::Test {
	protected:
		std::string _scratch;
		std::string _root;
		std::string _program;

		void SetUp() override
		{
			char pattern[] = "/tmp/kordo-installed-monitoring-XXXXXX";
			char const *made = mkdtemp(pattern);
			ASSERT_NE(made, nullptr);
			_scratch = made;
			Outcome install = run({CMAKE_COMMAND, "--install", KORDO_BUILD_DIR},
				{"DESTDIR=" + _scratch + "/stage"}, _scratch, _scratch);
			ASSERT_TRUE(install.status == 0) << install.out << install.err;
			_root = _scratch + "/stage" KORDO_INSTALL_PREFIX "/kordo";
			_program = _scratch + "/monitored-program";
			Outcome build = run({KORDO_C_COMPILER, "-o", _program, MONITORED_PROGRAM_SOURCE, "-I" + _root + "/include",
				_root + "/lib/kordo-main-wrapper.o", "-L" + _root + "/lib", "-lkordo", "-lpthread",
				"-Wl,-rpath," + _root + "/lib"}, {}, _scratch, _scratch);
			ASSERT_TRUE(build.status == 0) << build.out << build.err;
		}

		void TearDown() override
		{
			if (!_scratch.empty() && std::system(("rm -rf '" + _scratch + "'").c_str()) != 0) {
			}
		}

		//! The user's "kordo.toml": the installed one with the three
		//! monitoring options on and the instrumentation chosen.
		void writeConfig(std::string const &folder, char const *instrument)
		{
			std::string config = slurp(_root + "/share/kordo.toml");
			const size_t section = config.find("\n[monitoring]\n");
			ASSERT_NE(section, std::string::npos);
			std::string head = config.substr(0, section);
			std::string monitoring = config.substr(section);
			replaceLine(monitoring, "enabled = false", "enabled = true");
			replaceLine(monitoring, "wisdom = false", "wisdom = true");
			replaceLine(monitoring, "verbose = true", "verbose = true");
			replaceLine(head, "instrument = \"none\"", std::string("instrument = \"") + instrument + "\"");
			std::ofstream(folder + "/kordo.toml") << head << monitoring;
			chmod((folder + "/kordo.toml").c_str(), 0644);
		}

		std::string folder(std::string const &name)
		{
			const std::string path = _scratch + "/" + name;
			mkdir(path.c_str(), 0700);
			return path;
		}
	};
}

TEST_F(InstalledMonitoring, WisdomCarriesPredictionsToTheNextRun)
{
	const std::string dir = folder("user");
	writeConfig(dir, "none");

	// First run: nothing learnt yet, both files written.
	Outcome first = run({_program}, {}, dir, _scratch);
	ASSERT_TRUE(first.status == 0) << first.out << first.err;
	EXPECT_EQ(first.err, "");
	EXPECT_EQ(first.out, "first-task-prediction=zero\ndone=60\n");
	const std::string report = slurp(dir + "/" + reportName);
	EXPECT_NE(report.find("TASK STATISTICS"), std::string::npos) << report;
	EXPECT_NE(report.find("work"), std::string::npos) << report;
	const std::string wisdom = slurp(dir + "/" + wisdomName);
	EXPECT_NE(wisdom.find("\"work\""), std::string::npos) << wisdom;
	EXPECT_NE(wisdom.find("NORMALIZED_COST"), std::string::npos) << wisdom;

	// Second run: the first task has its prediction at once.
	Outcome second = run({_program}, {}, dir, _scratch);
	ASSERT_TRUE(second.status == 0) << second.out << second.err;
	EXPECT_EQ(second.err, "");
	EXPECT_EQ(second.out, "first-task-prediction=positive\ndone=60\n");

	// A wisdom file cut in half: a warning naming it, no seeds, and a whole
	// file again at the end.
	const std::string stored = slurp(dir + "/" + wisdomName);
	std::ofstream(dir + "/" + wisdomName, std::ios::trunc) << stored.substr(0, stored.size() / 2);
	Outcome third = run({_program}, {}, dir, _scratch);
	ASSERT_TRUE(third.status == 0) << third.out << third.err;
	EXPECT_NE(third.err.find(wisdomName), std::string::npos) << third.err;
	EXPECT_EQ(third.out, "first-task-prediction=zero\ndone=60\n");
	const std::string rewritten = slurp(dir + "/" + wisdomName);
	EXPECT_NE(rewritten.find("\"work\""), std::string::npos) << rewritten;
	EXPECT_NE(rewritten.find("NORMALIZED_COST"), std::string::npos) << rewritten;
	ASSERT_NE(rewritten.find_last_not_of("\n"), std::string::npos);
	EXPECT_EQ(rewritten[rewritten.find_last_not_of("\n")], '}') << rewritten;
}

// The same program and options on the tracing variant.
TEST_F(InstalledMonitoring, TracedRunLeavesACompleteTrace)
{
	const std::string dir = folder("traced");
	writeConfig(dir, "lumo");
	const std::string traceDir = dir + "/trace";
	Outcome outcome = run({_program}, {"LUMO_TRACEDIR=" + traceDir}, dir, _scratch);
	ASSERT_TRUE(outcome.status == 0) << outcome.out << outcome.err;
	EXPECT_EQ(outcome.out, "first-task-prediction=zero\ndone=60\n");
	TraceCheck::Result trace = TraceCheck::check(traceDir);
	EXPECT_TRUE(trace.ok()) << trace.describe();
}
