// The program entry objects, end to end: C programs linked with the
// main-wrapper or the library-mode object and the build tree's loader, each
// run in a fresh process (start-up happens once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {

// The bare message; on standard error the wrapper puts "Error: " before it and a newline after it.
const std::string versionMismatch =
	"This executable was compiled for a different version of Kordo. Please recompile and relink it.";

// Compares whole lines, so "child=4" is not found in "child=42".
bool hasLine(const Outcome &outcome, const std::string &line)
{
	const std::vector<std::string> all = lines(outcome.out);
	return std::find(all.begin(), all.end(), line) != all.end();
}

// Gives -1 for an absent line, which is below every real position. A caller that needs the line
// must check for it separately, as expectRanAsTask does for "child=42".
long indexOf(const std::vector<std::string> &all, const std::string &line)
{
	auto it = std::find(all.begin(), all.end(), line);
	return (it == all.end()) ? -1 : (long) (it - all.begin());
}

// Empty fields are kept: "a", two tabs and "b" give three parts, and an empty line gives one empty
// part. The field counts of the report test rely on this.
std::vector<std::string> split(const std::string &line, char separator)
{
	std::vector<std::string> parts;
	size_t begin = 0;
	for (;;) {
		size_t end = line.find(separator, begin);
		// For the last part end is npos, and substr cuts the oversized length down to what is
		// left.
		parts.push_back(line.substr(begin, end - begin));
		if (end == std::string::npos)
			return parts;
		begin = end + 1;
	}
}

// "threads-at-exit=N threads-at-start=M": the runtime left no thread behind.
void expectThreadsBack(const Outcome &outcome, const std::string &key)
{
	for (const std::string &line : lines(outcome.out)) {
		// The equals sign belongs to the match, so the key "threads" does not pick up a
		// "threads-at-exit=" line.
		if (line.rfind(key + "=", 0) != 0)
			continue;
		const std::vector<std::string> parts = split(line, ' ');
		ASSERT_EQ(parts.size(), 2u) << line;
		// Compares the text after each equals sign, so "threads-at-exit=2 threads-at-start=2"
		// passes whatever the number is.
		EXPECT_EQ(parts[0].substr(parts[0].find('=') + 1), parts[1].substr(parts[1].find('=') + 1)) << line;
		return;
	}
	// Without this, a program that ended before printing its counts would pass.
	ADD_FAILURE() << "no " << key << " line in:\n" << outcome.out;
}

// Shared by the tests in which main must have run as a task: off the initial thread, with its
// child's result seen, and with the thread count back at its starting value. The failed
// expectations do not stop the calling test.
void expectRanAsTask(const Outcome &outcome)
{
	EXPECT_TRUE(hasLine(outcome, "main-ran")) << outcome.out << outcome.err;
	EXPECT_TRUE(hasLine(outcome, "on-initial-thread=0")) << outcome.out;
	EXPECT_TRUE(hasLine(outcome, "child=42")) << outcome.out;
	expectThreadsBack(outcome, "threads-at-exit");
}

// main's result is the process's exit status, once the runtime is down.
class MainStatus : public ::testing::TestWithParam<int> {
};

TEST_P(MainStatus, ReturnValueBecomesTheExitStatus)
{
	Scratch scratch;
	const Outcome outcome = run(ENTRY_MAIN_PROGRAM, {}, {"ENTRY_TEST_STATUS=" + std::to_string(GetParam())}, scratch);
	EXPECT_EQ(outcome.status, GetParam()) << outcome.err;
	expectRanAsTask(outcome);
}

// An exit status keeps only the low eight bits, so 255 is the largest value that arrives
// unchanged.
INSTANTIATE_TEST_SUITE_P(Entry, MainStatus, ::testing::Values(0, 3, 255));

TEST(MainWrapper, ArgumentsAndEnvironmentArriveUnchanged)
{
	Scratch scratch;
	// Covers an empty argument, a space, a tab, an equals sign and a two-byte UTF-8 letter. None
	// holds a newline, since the output is compared line by line. The escape \xbc ends before the
	// n because n is not a hexadecimal digit.
	const std::vector<std::string> args = {"plain", "with space", "", "\xc3\xbcnicode", "--flag=x", "a\tb"};
	const std::vector<std::string> env = {"ENTRY_A=1", "ENTRY_B=x=y", "ENTRY_EMPTY=", "ENTRY_LAST=end"};
	const Outcome outcome = run(ENTRY_MAIN_PROGRAM, args, env, scratch);
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	expectRanAsTask(outcome);

	const std::vector<std::string> all = lines(outcome.out);
	// The program's own name counts too, so six arguments give argc=7.
	EXPECT_TRUE(hasLine(outcome, "argc=" + std::to_string(args.size() + 1)));
	EXPECT_TRUE(hasLine(outcome, std::string("argv[0]=") + ENTRY_MAIN_PROGRAM));
	for (size_t i = 0; i < args.size(); i++)
		EXPECT_TRUE(hasLine(outcome, "argv[" + std::to_string(i + 1) + "]=" + args[i])) << i;
	EXPECT_TRUE(hasLine(outcome, "argv[argc]-is-null=1"));
	EXPECT_TRUE(hasLine(outcome, "envp-is-environ=1"));
	std::vector<std::string> received;
	for (const std::string &line : all) {
		if (line.rfind("env=", 0) == 0)
			received.push_back(line.substr(4));
	}
	// The native comparison is ordered and exact: the variables must arrive in the order given,
	// with the path variable last and nothing added.
	std::vector<std::string> sent(env);
	sent.push_back(pathVariable());
#if ENTRY_TEST_EMULATED
	// The emulator builds the program's environment itself, in its own
	// order, and its launcher may change PATH.
	for (const std::string &variable : env)
		EXPECT_NE(std::find(received.begin(), received.end(), variable), received.end()) << variable;
#else
	EXPECT_EQ(received, sent);
#endif
}

struct ReportCase {
	const char *name;
	std::vector<std::string> env;
	// -1: no report; otherwise the number of tab-separated fields.
	int fields;
	// Expected first field of each report line. Empty means that the line starts directly with the
	// type, without a leading tab, hence five fields instead of six.
	const char *prefix;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as the struct. Failures then show the case's name.
void PrintTo(const ReportCase &c, std::ostream *os)
{
	*os << c.name;
}

class RuntimeReport : public ::testing::TestWithParam<ReportCase> {
};

TEST_P(RuntimeReport, FollowsMainWithOneLinePerEntry)
{
	const ReportCase &c = GetParam();
	Scratch scratch;
	const Outcome outcome = run(ENTRY_MAIN_PROGRAM, {}, c.env, scratch);
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	expectRanAsTask(outcome);

	const std::vector<std::string> all = lines(outcome.out);
	std::vector<std::string> report;
	long first = -1;
	for (size_t i = 0; i < all.size(); i++) {
		// Report lines are told apart by their tabs. This works because the program gets no
		// arguments here; an echoed argument with a tab in it would be taken for a report line.
		if (all[i].find('\t') == std::string::npos)
			continue;
		if (first < 0)
			first = (long) i;
		report.push_back(all[i]);
	}
	// With no report expected, the checks below have nothing to look at, and the prefix of such a
	// case is never read.
	if (c.fields < 0) {
		EXPECT_TRUE(report.empty()) << outcome.out;
		return;
	}
	ASSERT_FALSE(report.empty()) << outcome.out;
	EXPECT_GT(first, indexOf(all, "child=42")) << "the report follows main's own output";
	// ... and comes before the exit: the runtime was shut down after it.
	EXPECT_EQ(all.back().rfind("threads-at-exit=", 0), 0u) << all.back();
	EXPECT_LT(first, (long) all.size() - 1);
	for (const std::string &line : report) {
		const std::vector<std::string> parts = split(line, '\t');
		ASSERT_EQ(parts.size(), (size_t) c.fields) << line;
		// The type is the first field, or the second when a prefix stands before it.
		size_t type = 0;
		if (c.prefix[0] != '\0') {
			EXPECT_EQ(parts[0], c.prefix) << line;
			type = 1;
		}
		EXPECT_TRUE(parts[type] == "long" || parts[type] == "double" || parts[type] == "string") << line;
	}
	// With the prefix "run 7" the fields are run 7, string, version, 4.0, an empty one and Runtime
	// Version: six in all. Without a prefix the first field and its tab both go.
	const std::string versionLine = std::string(c.prefix) + (c.prefix[0] != '\0' ? "\t" : "")
		+ "string\tversion\t4.0\t\tRuntime Version";
	EXPECT_NE(std::find(report.begin(), report.end(), versionLine), report.end()) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Entry, RuntimeReport, ::testing::Values(
	ReportCase{"NotConfigured", {}, -1, ""},
	ReportCase{"Prefixed", {"KORDO_CONFIG_OVERRIDE=loader.report_prefix=run 7"}, 6, "run 7"},
	ReportCase{"EmptyPrefix", {"ENTRY_TEST_EMPTY_PREFIX=1"}, 5, ""}),
	[](const ::testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.name); });

TEST(MainWrapper, OtherApiVersionsStopBeforeTheRuntimeStarts)
{
	Scratch scratch;
	const Outcome outcome = run(ENTRY_MAIN_SKEWED, {}, {}, scratch);
	// The version check has to fail before main is called, yet the thread counts are still
	// expected in the output, so their line cannot depend on main having run.
	EXPECT_EQ(outcome.status, 1);
	EXPECT_EQ(outcome.err, "Error: " + versionMismatch + "\n");
	EXPECT_FALSE(hasLine(outcome, "main-ran"));
	expectThreadsBack(outcome, "threads-at-exit");
}

TEST(MainWrapper, FlaggedStartupErrorIsReportedWithItsStatus)
{
	Scratch scratch;
	// The number before the colon is expected as the exit status and the text after it as the
	// message. The 5 differs from the 1 of a version mismatch, so the two failures cannot be
	// confused.
	const Outcome outcome = run(ENTRY_MAIN_PROGRAM, {}, {"ENTRY_TEST_PRESET_ERROR=5:injected failure"}, scratch);
	EXPECT_EQ(outcome.status, 5);
	EXPECT_EQ(outcome.err, "Error: injected failure\n");
	EXPECT_FALSE(hasLine(outcome, "main-ran"));
	expectThreadsBack(outcome, "threads-at-exit");
}

// Each variant (version.debug x version.instrument) runs the program.
struct VariantCase {
	const char *debug;
	const char *instrument;
	// File name without directory and suffix; the test adds ENTRY_LIBRARY_DIR in front and
	// ".so.0.0.0" behind.
	const char *library;
};

void PrintTo(const VariantCase &c, std::ostream *os)
{
	*os << c.debug << "/" << c.instrument;
}

class Variants : public ::testing::TestWithParam<VariantCase> {
};

TEST_P(Variants, RunMainAsTask)
{
	const VariantCase &c = GetParam();
	Scratch scratch;
	// Both settings travel in one variable, separated by a comma, as in
	// "version.debug=true,version.instrument=lumo". Status 3 shows that main's own result came
	// through, as neither plain success nor a start-up error of 1 would give it.
	const Outcome outcome = run(ENTRY_MAIN_PROGRAM, {"x"}, {
		std::string("KORDO_CONFIG_OVERRIDE=version.debug=") + c.debug + ",version.instrument=" + c.instrument,
		"ENTRY_TEST_STATUS=3"}, scratch);
	EXPECT_EQ(outcome.status, 3) << outcome.err;
	expectRanAsTask(outcome);
	EXPECT_TRUE(hasLine(outcome, std::string("runtime-path=") + ENTRY_LIBRARY_DIR + "/" + c.library + ".so.0.0.0")) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Entry, Variants, ::testing::Values(
	VariantCase{"false", "none", "libkordo-optimized-regions"},
	VariantCase{"false", "verbose", "libkordo-optimized-regions-verbose"},
	VariantCase{"false", "lumo", "libkordo-optimized-regions-lumo"},
	VariantCase{"true", "none", "libkordo-debug-regions"},
	VariantCase{"true", "verbose", "libkordo-debug-regions-verbose"},
	VariantCase{"true", "lumo", "libkordo-debug-regions-lumo"}),
	[](const ::testing::TestParamInfo<VariantCase> &info) {
		// Test names may hold only letters, digits and underscores, so the slash used by PrintTo
		// is no option here. The case "true", "lumo" becomes Debug_lumo.
		return std::string(info.param.debug[0] == 't' ? "Debug" : "Optimized") + "_" + info.param.instrument;
	});

struct LibraryModeCase {
	const char *name;
	std::vector<std::string> env;
	// Whether the graph warning must be the whole of standard error; if not, only the word "Graph"
	// must be absent from it.
	bool warns;
};

void PrintTo(const LibraryModeCase &c, std::ostream *os)
{
	*os << c.name;
}

class LibraryMode : public ::testing::TestWithParam<LibraryModeCase> {
};

// Unlike main under the wrapper, the caller stays on the initial thread. The thread count is
// compared after the shutdown that the program itself asks for, not at exit.
TEST_P(LibraryMode, StartsOnTheCallersThreadAndShutsDownOnRequest)
{
	const LibraryModeCase &c = GetParam();
	Scratch scratch;
	const Outcome outcome = run(ENTRY_TOOL_PROGRAM, {}, c.env, scratch);
	ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
	EXPECT_TRUE(hasLine(outcome, "init=ok"));
	EXPECT_TRUE(hasLine(outcome, "on-initial-thread=1"));
	EXPECT_TRUE(hasLine(outcome, "function-ran=1"));
	expectThreadsBack(outcome, "threads-after-shutdown");
	const std::string warning = "Warning: Graph variants may yield incorrect results when using kordo library mode\n";
	if (c.warns)
		EXPECT_EQ(outcome.err, warning);
	else
		EXPECT_EQ(outcome.err.find("Graph"), std::string::npos) << outcome.err;
}

// Only the exact, lower-case word "graph" brings the warning: the capitalised and the longer
// spelling must both stay silent, which rules out a prefix match or one that ignores case.
INSTANTIATE_TEST_SUITE_P(Entry, LibraryMode, ::testing::Values(
	LibraryModeCase{"NotConfigured", {}, false},
	LibraryModeCase{"Graph", {"ENTRY_TEST_INSTRUMENT=graph"}, true},
	LibraryModeCase{"GraphCapitalised", {"ENTRY_TEST_INSTRUMENT=Graph"}, false},
	LibraryModeCase{"GraphLonger", {"ENTRY_TEST_INSTRUMENT=graphs"}, false},
	LibraryModeCase{"Verbose", {"KORDO_CONFIG_OVERRIDE=version.instrument=verbose"}, false},
	LibraryModeCase{"Lumo", {"KORDO_CONFIG_OVERRIDE=version.instrument=lumo"}, false}),
	[](const ::testing::TestParamInfo<LibraryModeCase> &info) { return std::string(info.param.name); });

TEST(LibraryMode, OtherApiVersionsReturnTheLoadersErrorText)
{
	Scratch scratch;
	const Outcome outcome = run(ENTRY_TOOL_SKEWED, {}, {}, scratch);
	// Status 2 is the program's own answer to a failed start. The error comes back to the caller
	// as text, which the program prints on standard output, so standard error has to stay empty.
	EXPECT_EQ(outcome.status, 2);
	EXPECT_TRUE(hasLine(outcome, "init-error=This executable was compiled for a different version of Kordo.")) << outcome.out;
	EXPECT_TRUE(hasLine(outcome, "error-is-loader-text=1"));
	EXPECT_TRUE(hasLine(outcome, "exit-with-error=1"));
	expectThreadsBack(outcome, "threads");
	EXPECT_EQ(outcome.err, "") << "library mode prints nothing on failure";
}

// The sample program computes the dot product in eight ordered tasks, on
// the simulated board: its FPGA libraries come first on the search path.
const std::string sampleBoard = std::string("LD_LIBRARY_PATH=") + ENTRY_SIMULATED_LIBRARY_DIR;
#if ENTRY_TEST_EMULATED
// The board's DMA memory is mapped in the process: 4 GiB of address space.
const std::string samplePool = ",devices.fpga.requested_fpga_memory=64M";
#else
// Appended to an override that already has a setting, which is why the emulated value begins with
// a comma and this one can be empty.
const std::string samplePool = "";
#endif

class Sample : public ::testing::TestWithParam<const char *> {
};

TEST_P(Sample, PrintsItsResultCheck)
{
	Scratch scratch;
	// The parameter comes first in the override, so samplePool's leading comma falls between two
	// settings.
	const Outcome outcome = run(ENTRY_VECDOT_EXAMPLE, {},
		{sampleBoard, std::string("KORDO_CONFIG_OVERRIDE=") + GetParam() + samplePool}, scratch);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, "Result is OK!\n") << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Entry, Sample, ::testing::Values("version.debug=false", "version.debug=true"));

TEST(SampleTasks, EightTasksEachReadTwoBlocksAndUpdateTheResult)
{
	Scratch scratch;
	const Outcome outcome = run(ENTRY_VECDOT_PROBE, {}, {sampleBoard, "KORDO_CONFIG_OVERRIDE=version.debug=false" + samplePool}, scratch);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	std::string accesses;
	// All eight tasks must report the same three accesses. The groups are joined by single spaces
	// with none at the end, because the whole output is compared exactly.
	for (int task = 0; task < 8; task++)
		accesses += std::string(task > 0 ? " " : "") + "R0:128 R1:128 RW2:4";
	EXPECT_EQ(outcome.out, "Result is OK!\ncreated=8 accesses=" + accesses + "\n") << outcome.err;
}

TEST(SampleTasks, FinalMainComputesOnTheHostWithoutTasks)
{
	Scratch scratch;
	const Outcome outcome = run(ENTRY_VECDOT_PROBE, {}, {sampleBoard, "VECDOT_PROBE_FINAL=1", "KORDO_CONFIG_OVERRIDE=version.debug=false" + samplePool}, scratch);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	// The result must still be right with no task created, and the empty list leaves "accesses="
	// directly before the newline.
	EXPECT_EQ(outcome.out, "Result is OK!\ncreated=0 accesses=\n") << outcome.err;
}

} // namespace
