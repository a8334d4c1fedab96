// A traced run as a new user makes one: the tree installed (staged with
// DESTDIR), a C program built against it with the main-wrapper object,
// "kordo.toml" in the working folder choosing version.instrument "lumo",
// run, and the trace under LUMO_TRACEDIR read back through the checker.
// Both tracing variants (optimised and debug) are run.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/lumo/TraceChecker.hpp"
#include "loader/ProgramRun.hpp"

namespace {
	using entry_test::Outcome;
	using entry_test::slurp;

	//! Runs argv in workdir with exactly env (and PATH), collecting its
	//! output in files of scratch; at most five minutes.
	Outcome run(std::vector<std::string> const &argv, std::vector<std::string> const &env,
		std::string const &workdir, std::string const &scratch)
	{
		return entry_test::runIn(workdir, scratch, argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), env, 300);
	}

	class InstalledTrace : public ::testing::Test {
	protected:
		static std::string _scratch;
		static std::string _program;
		static std::string _setUpError;

		static void SetUpTestSuite()
		{
			char pattern[] = "/tmp/kordo-installed-trace-XXXXXX";
			char const *made = mkdtemp(pattern);
			if (made == nullptr) {
				_setUpError = "mkdtemp failed";
				return;
			}
			_scratch = made;
			Outcome install = run({CMAKE_COMMAND, "--install", KORDO_BUILD_DIR},
				{"DESTDIR=" + _scratch + "/stage"}, _scratch, _scratch);
			if (install.status != 0) {
				_setUpError = "install failed: " + install.out + install.err;
				return;
			}
			const std::string root = _scratch + "/stage" KORDO_INSTALL_PREFIX "/kordo";
			_program = _scratch + "/traced-program";
			Outcome build = run({KORDO_C_COMPILER, "-o", _program, TRACED_PROGRAM_SOURCE, "-I" + root + "/include",
				root + "/lib/kordo-main-wrapper.o", "-L" + root + "/lib", "-lkordo", "-lpthread",
				"-Wl,-rpath," + root + "/lib"}, {}, _scratch, _scratch);
			if (build.status != 0)
				_setUpError = "building the program failed: " + build.out + build.err;
		}

		static void TearDownTestSuite()
		{
			if (!_scratch.empty() && std::system(("rm -rf '" + _scratch + "'").c_str()) != 0) {
			}
		}

		void SetUp() override
		{
			ASSERT_EQ(_setUpError, "");
		}

		//! A working folder holding the user's "kordo.toml": the installed
		//! one, with the instrumentation (and the build) chosen.  (A file
		//! of those keys alone takes the registered defaults for the rest,
		//! and the default dependencies are not the ones installed.)
		static std::string userFolder(std::string const &name, bool debug)
		{
			const std::string folder = _scratch + "/" + name;
			mkdir(folder.c_str(), 0700);
			std::string config = slurp(_scratch + "/stage" KORDO_INSTALL_PREFIX "/kordo/share/kordo.toml");
			replaceLine(config, "instrument = \"none\"", "instrument = \"lumo\"");
			replaceLine(config, "debug = false", debug ? "debug = true" : "debug = false");
			std::ofstream(folder + "/kordo.toml") << config;
			chmod((folder + "/kordo.toml").c_str(), 0644);
			return folder;
		}

		static void replaceLine(std::string &text, std::string const &line, std::string const &by)
		{
			const size_t at = text.find("\n" + line + "\n");
			if (at == std::string::npos)
				ADD_FAILURE() << "the installed kordo.toml has no line " << line;
			else
				text.replace(at + 1, line.size(), by);
		}
	};

	std::string InstalledTrace::_scratch;
	std::string InstalledTrace::_program;
	std::string InstalledTrace::_setUpError;

	class InstalledTraceVariants : public InstalledTrace, public ::testing::WithParamInterface<bool> {
	};
}

TEST_P(InstalledTraceVariants, RunLeavesACompleteTrace)
{
	const bool debug = GetParam();
	const std::string folder = userFolder(debug ? "debug" : "optimized", debug);
	const std::string traceDir = folder + "/trace";
	Outcome outcome = run({_program}, {"LUMO_TRACEDIR=" + traceDir}, folder, _scratch);
	ASSERT_TRUE(outcome.status == 0) << outcome.out << outcome.err;
	EXPECT_EQ(outcome.out, "main-ran\nresult=200\n");

	TraceCheck::Result trace = TraceCheck::check(traceDir);
	EXPECT_TRUE(trace.ok()) << trace.describe();
	if (!trace.notes.empty())
		std::cout << trace.describe();
	// One stream per thread that emitted: the main thread, the leader, the
	// workers and the program's own thread.
	bool leader = false;
	size_t workers = 0;
	size_t own = 0;
	for (trace::Stream const &stream : trace.streams) {
		for (trace::Event const &event : stream.events) {
			leader = leader || event.mcv == "6Hl";
			workers += (event.mcv == "6Hw");
		}
		if (&stream != trace.mainStream() && !stream.events.empty() && stream.events[0].mcv == "OHx"
			&& stream.events[0].field<int32_t>(4) == -1)
			own++;
	}
	EXPECT_NE(trace.mainStream(), nullptr);
	EXPECT_TRUE(leader);
	EXPECT_GT(workers, 0u);
	EXPECT_EQ(own, 1u) << "the program's own thread";
	EXPECT_EQ(trace.streams.size(), 2 + workers + own);
}

INSTANTIATE_TEST_SUITE_P(Installed, InstalledTraceVariants, ::testing::Values(false, true),
	[](::testing::TestParamInfo<bool> const &info) { return info.param ? "Debug" : "Optimized"; });

// A trace directory that cannot be made (below a regular file, which fails
// for every user) stops the run at start-up with liblumo's message naming
// it, before main runs.
TEST_F(InstalledTrace, TraceDirectoryBelowAFileStopsBeforeMain)
{
	const std::string folder = userFolder("below-a-file", false);
	std::ofstream(folder + "/file") << "not a folder\n";
	const std::string traceDir = folder + "/file/trace";
	Outcome outcome = run({_program}, {"LUMO_TRACEDIR=" + traceDir}, folder, _scratch);
	EXPECT_EQ(outcome.status, 128 + SIGABRT) << outcome.err;
	EXPECT_EQ(outcome.out.find("main-ran"), std::string::npos) << outcome.out;
	EXPECT_NE(outcome.err.find("FATAL: mkdir_proc: mkdir " + traceDir), std::string::npos) << outcome.err;
}
