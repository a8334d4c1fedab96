// kordo-info: every option's exact output and status, the help, argument
// order, unknown options and the start-up failure.  Each case runs the tool
// of the build tree (behind the build tree's loader) in a fresh process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <kordo/version.h>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {

// Functions, not globals: the case table is built during static
// initialisation.
std::string includeDir() { return KORDO_INFO_TEST_INCLUDE_DIR; }
std::string libDir() { return KORDO_INFO_TEST_LIB_DIR; }
std::string runtimePath() { return std::string(ENTRY_LIBRARY_DIR) + "/libkordo-optimized-regions.so.0.0.0"; }
std::string defaultConfig() { return KORDO_INFO_TEST_DEFAULT_CONFIG; }
std::string linkFlags() { return libDir() + "/kordo-main-wrapper.o -L" + libDir() + " -lkordo -Wl,-rpath=" + libDir(); }

std::string help()
{
	return std::string("Usage: ") + KORDO_INFO_PROGRAM + " <options>\n"
	"\n"
	"Options:\n"
	"\t--help                      display this help message\n"
	"\n"
	"\t--current-config            display the path to the current Kordo config file\n"
	"\t--default-config            display the path to the default Kordo config file\n"
	"\n"
	"\t--full-version              display the full runtime version\n"
	"\t--copyright                 display the copyright notice\n"
	"\n"
	"\t--license                   display the license type\n"
	"\t--full-license              display the license terms\n"
	"\n"
	"\t--version                   display the runtime version\n"
	"\t--branch                    display the runtime branch\n"
	"\n"
	"\t--runtime-compiler          display the compiler used for this runtime\n"
	"\t--runtime-compiler-flags    display the compiler flags used for this runtime\n"
	"\t--runtime-path              display the path of the loaded runtime\n"
	"\n"
	"\t--runtime-compile-flags     display the compile flags for compiling against this runtime\n"
	"\t--runtime-link-flags        display the linking flags for linking against this runtime\n"
	"\t--runtime-full-flags        display the full flags for compiling and linking against this runtime\n"
	"\n"
	"\t--runtime-details           display detailed runtime and execution environment information\n"
	"\t--dump-patches              display code changes over the reported version\n"
	"\n";
}

std::string version()
{
	return std::string("Kordo version ") + kordo_get_runtime_version() + "\n";
}

struct InfoCase {
	const char *name;
	std::vector<std::string> args;
	int status;
	std::string out;
	std::string err;
};

std::vector<InfoCase> cases()
{
	const std::string copyright = std::string("Copyright (C) ") + kordo_get_runtime_copyright() + "\n";
	const std::string license = std::string("Licensed as ") + kordo_get_runtime_license() + "\n";
	return {
		{"NoArgument", {}, 0, version() + copyright + license, ""},
		{"Help", {"--help"}, 0, help(), ""},
		{"HelpThenVersion", {"--help", "--version"}, 0, help() + version(), ""},
		{"Version", {"--version"}, 0, version(), ""},
		// The branch "none" is not shown by the full version.
		{"FullVersion", {"--full-version"}, 0, version(), ""},
		{"Branch", {"--branch"}, 0, std::string("Kordo branch ") + kordo_get_runtime_branch() + "\n", ""},
		{"Copyright", {"--copyright"}, 0, copyright, ""},
		{"License", {"--license"}, 0, license, ""},
		{"FullLicense", {"--full-license"}, 0, std::string("Licensing terms:\n ") + kordo_get_runtime_full_license() + "\n", ""},
		{"RuntimePath", {"--runtime-path"}, 0, "Runtime path " + runtimePath() + "\n", ""},
		{"DefaultConfig", {"--default-config"}, 0, defaultConfig() + "\n", ""},
		{"CurrentConfigIsTheDefault", {"--current-config"}, 0, defaultConfig() + "\n", ""},
		{"CompileFlags", {"--runtime-compile-flags"}, 0, "-I" + includeDir() + "\n", ""},
		{"LinkFlags", {"--runtime-link-flags"}, 0, linkFlags() + "\n", ""},
		{"FullFlagsOnOneLine", {"--runtime-full-flags"}, 0, "-I" + includeDir() + " " + linkFlags() + "\n", ""},
		{"EmptyArgumentIsASeparator", {""}, 0, "", ""},
		{"EmptyArgumentBetweenOptions", {"--version", "", "--version"}, 0, version() + version(), ""},
		{"PatchesNotEmbedded", {"--dump-patches"}, 1, "",
			"Error: this is either a runtime compiled from a distributed tarball or it has been compiled with code change reporting disabled.\n"
			"To enable code change reporting, please configure the runtime with the --enable-embed-code-changes parameter.\n"},
		{"UnknownOption", {"--bogus"}, 1, help(), "Unknown option --bogus\n"},
		{"EarlierOutputStays", {"--version", "--bogus", "--license"}, 1, version() + help(), "Unknown option --bogus\n"},
		{"NamesMatchExactly", {"--versio"}, 1, help(), "Unknown option --versio\n"},
		{"NamesMatchWhole", {"--version "}, 1, help(), "Unknown option --version \n"},
		{"CaseMatters", {"--HELP"}, 1, help(), "Unknown option --HELP\n"},
		{"ShortFormsDoNotExist", {"-h"}, 1, help(), "Unknown option -h\n"},
	};
}

void PrintTo(const InfoCase &c, std::ostream *os)
{
	*os << c.name;
}

class KordoInfo : public ::testing::TestWithParam<InfoCase> {
};

TEST_P(KordoInfo, PrintsExactly)
{
	const InfoCase &c = GetParam();
	Scratch scratch;
	const Outcome outcome = run(KORDO_INFO_PROGRAM, c.args, {}, scratch);
	EXPECT_EQ(outcome.status, c.status);
	EXPECT_EQ(outcome.out, c.out);
	EXPECT_EQ(outcome.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Tool, KordoInfo, ::testing::ValuesIn(cases()),
	[](const ::testing::TestParamInfo<InfoCase> &info) { return std::string(info.param.name); });

// The options whose text comes from the build of the runtime variant: one
// line, the label and a non-empty text.
class KordoInfoBuildTexts : public ::testing::TestWithParam<std::pair<const char *, const char *>> {
};

TEST_P(KordoInfoBuildTexts, PrintOneLabelledLine)
{
	Scratch scratch;
	const Outcome outcome = run(KORDO_INFO_PROGRAM, {GetParam().first}, {}, scratch);
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	const std::vector<std::string> all = lines(outcome.out);
	ASSERT_EQ(all.size(), 1u) << outcome.out;
	const std::string label = std::string(GetParam().second) + " ";
	EXPECT_EQ(all[0].rfind(label, 0), 0u) << all[0];
	EXPECT_GT(all[0].size(), label.size());
}

INSTANTIATE_TEST_SUITE_P(Tool, KordoInfoBuildTexts, ::testing::Values(
	std::make_pair("--runtime-compiler", "Compiled with"),
	std::make_pair("--runtime-compiler-flags", "Compilation flags")));

TEST(KordoInfoConfig, CurrentConfigIsTheFileInUse)
{
	Scratch scratch;
	const std::string path = scratch.dir() + "/chosen.toml";
	{
		std::ifstream from(defaultConfig());
		std::ofstream to(path);
		to << from.rdbuf();
	}
	const Outcome outcome = run(KORDO_INFO_PROGRAM, {"--current-config", "--default-config"}, {"KORDO_CONFIG=" + path}, scratch);
	EXPECT_EQ(outcome.status, 0) << outcome.err;
	EXPECT_EQ(outcome.out, path + "\n" + defaultConfig() + "\n");
}

TEST(KordoInfoDetails, RuntimePathThenOneLinePerEntry)
{
	Scratch scratch;
	const Outcome outcome = run(KORDO_INFO_PROGRAM, {"--runtime-details"}, {}, scratch);
	ASSERT_EQ(outcome.status, 0) << outcome.err;
	const std::vector<std::string> all = lines(outcome.out);
	ASSERT_GT(all.size(), 2u);
	EXPECT_EQ(all[0], "Runtime path " + runtimePath());
	// A text entry without units, and an integer entry with them.
	EXPECT_EQ(all[1], std::string("Runtime Version ") + kordo_get_runtime_version());
	bool withUnits = false;
	for (const std::string &line : all)
		withUnits = withUnits || line.rfind("Maximum size of stack segment, in bytes ", 0) == 0;
	EXPECT_TRUE(withUnits) << outcome.out;
	for (const std::string &line : all)
		EXPECT_NE(line, "This runtime contains patches");
}

TEST(KordoInfoStartup, LibraryModeFailureEndsWithStatus1)
{
	Scratch scratch;
	const Outcome outcome = run(KORDO_INFO_SKEWED, {"--version"}, {}, scratch);
	EXPECT_EQ(outcome.status, 1);
	EXPECT_EQ(outcome.out, "");
	EXPECT_EQ(outcome.err, "Error initializing Kordo runtime system: This executable was compiled for a different version of Kordo.\n");
}

} // namespace
