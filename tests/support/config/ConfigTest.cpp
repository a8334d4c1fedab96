// The configuration system as a program sees it: each case runs the helper
// program in a new process with a configuration file and an override and
// checks what it printed, or the exact fatal error it ended with.
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <map>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProbeRunner.hpp"

namespace {
	// One row of a parameterised table. The arguments are the probe's command line with the mode
	// first, for example {"values", "uint:throttle.pressure"}. A succeeding row is compared with
	// the whole standard output, so its final newline belongs to expected; a failing row leaves
	// out the "Error: " prefix and the final newline, which Outcome adds.
	struct Case {
		const char *label;
		const char *file;     // configuration text; null: an empty file
		// An empty string is a third state, set but empty, which EmptyOverrideIsNoOverride expects
		// to act like an unset variable.
		const char *override; // KORDO_CONFIG_OVERRIDE; null: unset
		std::vector<std::string> arguments;
		bool fails;           // ends with abort, having written expected to stderr
		std::string expected; // standard output, or the fatal error line
	};

	// googletest finds this operator through the namespace of Case when it prints a parameter, so
	// a failure shows the label instead of the bytes of the struct.
	std::ostream &operator<<(std::ostream &stream, const Case &c)
	{
		return stream << c.label;
	}

	// Yields test names such as Precedence/ConfigProbeTest.Outcome/FileBool. googletest accepts
	// only letters, digits and underscores here and needs unique names within one instantiation,
	// so the labels must keep to both rules. The same label may appear in two tables, as EmptyName
	// does.
	std::string caseName(const testing::TestParamInfo<Case> &info)
	{
		return info.param.label;
	}

	// googletest builds a new fixture object for each row, so no two rows share a runner.
	class ConfigProbeTest : public testing::TestWithParam<Case> {
	protected:
		ProbeRunner _runner;

		ProbeResult run(const Case &c)
		{
			// A null file is turned into an empty one, not into a null path: without a path the
			// probe would read the installed default file, in which the options are set, and the
			// rows that expect a registered default with presence 0 would fail.
			const std::string path = _runner.writeFile(c.file != nullptr ? c.file : "");
			return _runner.run(KORDO_CONFIG_PROBE, path.c_str(), c.override, c.arguments);
		}
	};

	// Judges a row by how the process ended as well as by its text. Both streams are compared
	// whole, so one extra line is enough to fail a row.
	TEST_P(ConfigProbeTest, Outcome)
	{
		const Case &c = GetParam();
		ProbeResult result = run(c);
		if (c.fails) {
			// Standard output is only shown here, not compared, because a probe may print before
			// it aborts: FailsUnderDefault says "preinit" and then dies on its second condition.
			EXPECT_FALSE(result.exited) << result.out;
			// For a process that did not exit by itself, status holds the number of the signal
			// that ended it.
			EXPECT_EQ(result.status, SIGABRT);
			EXPECT_EQ(result.err, "Error: " + c.expected + "\n");
		} else {
			EXPECT_TRUE(result.exited && result.status == 0) << result.err;
			EXPECT_EQ(result.out, c.expected);
			// A successful run must be silent on stderr, so a mere warning from the runtime fails
			// the row.
			EXPECT_EQ(result.err, "");
		}
	}

	// Single values: override, else file, else the registered default.
	const Case precedenceCases[] = {
		{"DefaultWhenNeitherSource", nullptr, nullptr, {"values", "uint:throttle.pressure"}, false, "throttle.pressure=70 0\n"},
		{"FileOverDefault", "[throttle]\npressure = 60\n", nullptr, {"values", "uint:throttle.pressure"}, false, "throttle.pressure=60 1\n"},
		{"OverrideOverFile", "[throttle]\npressure = 60\n", "throttle.pressure=50", {"values", "uint:throttle.pressure"}, false, "throttle.pressure=50 1\n"},
		{"OverrideOverDefault", nullptr, "throttle.pressure=50", {"values", "uint:throttle.pressure"}, false, "throttle.pressure=50 1\n"},
		{"OverrideBoolOverFile", "[scheduler]\npriority = false\n", "scheduler.priority=true", {"values", "bool:scheduler.priority"}, false, "scheduler.priority=1 1\n"},
		{"FileBool", "[scheduler]\npriority = false\n", nullptr, {"values", "bool:scheduler.priority"}, false, "scheduler.priority=0 1\n"},
		{"FloatDefault", nullptr, nullptr, {"values", "float:scheduler.immediate_successor"}, false, "scheduler.immediate_successor=1 0\n"},
		{"FloatOverride", nullptr, "scheduler.immediate_successor=0.25", {"values", "float:scheduler.immediate_successor"}, false, "scheduler.immediate_successor=0.25 1\n"},
		{"FloatFileWithPoint", "[scheduler]\nimmediate_successor = 0.5\n", nullptr, {"values", "float:scheduler.immediate_successor"}, false, "scheduler.immediate_successor=0.5 1\n"},
		{"MemoryDefault", nullptr, nullptr, {"values", "memory:misc.stack_size"}, false, "misc.stack_size=8388608 0\n"},
		{"MemoryOverrideMega", nullptr, "misc.stack_size=16M", {"values", "memory:misc.stack_size"}, false, "misc.stack_size=16777216 1\n"},
		{"MemoryOverrideKilo", nullptr, "misc.stack_size=2k", {"values", "memory:misc.stack_size"}, false, "misc.stack_size=2048 1\n"},
		{"MemoryFile", "[misc]\nstack_size = \"4M\"\n", nullptr, {"values", "memory:misc.stack_size"}, false, "misc.stack_size=4194304 1\n"},
		{"MemoryOverrideOverFile", "[misc]\nstack_size = \"4M\"\n", "misc.stack_size=0x10K", {"values", "memory:misc.stack_size"}, false, "misc.stack_size=16384 1\n"},
		{"MemoryZeroIsAValue", "[throttle]\nmax_memory = \"0\"\n", nullptr, {"values", "memory:throttle.max_memory"}, false, "throttle.max_memory=0 1\n"},
		{"IntTakesLow32BitsSigned", "[throttle]\ntasks = 4294967295\n", nullptr, {"values", "int:throttle.tasks"}, false, "throttle.tasks=-1 1\n"},
		{"UnsignedTakesLow32Bits", "[throttle]\ntasks = 4294967297\n", nullptr, {"values", "uint:throttle.tasks"}, false, "throttle.tasks=1 1\n"},
		{"StringFile", "[scheduler]\npolicy = \"lifo\"\n", nullptr, {"values", "string:scheduler.policy"}, false, "scheduler.policy=lifo 1\n"},
		{"DottedKeyAtRoot", "scheduler.policy = \"lifo\"\n", nullptr, {"values", "string:scheduler.policy"}, false, "scheduler.policy=lifo 1\n"},
		{"VersionInstrumentOverrideReachesRuntime", nullptr, "version.instrument=lumo", {"values", "string:version.instrument"}, false, "version.instrument=lumo 1\n"},
		{"LoaderOverrideAccepted", nullptr, "loader.verbose=true", {"values", "bool:loader.verbose"}, false, "loader.verbose=1 1\n"},
		{"EmptyTableAccepted", "[numa]\n", nullptr, {"values", "string:numa.tracking"}, false, "numa.tracking=auto 0\n"},
		{"EmptyOverrideIsNoOverride", nullptr, "", {"values", "string:numa.tracking"}, false, "numa.tracking=auto 0\n"},
		{"SetValueChangesOneVariableOnly", "[scheduler]\npriority = false\n", nullptr, {"setvalue"}, false, "1 1 0 1\n"},
	};
	// The probe prints name=value and then 1 if a source set the option, else 0; bools also print
	// as 1 and 0. Integers are held in 64 bits and cut to the variable's type: 4294967295 is 2^32
	// - 1, which reads as -1 in an int, and 4294967297 is 2^32 + 1, which leaves 1. In
	// MemoryZeroIsAValue a zero still counts as present. SetValueChangesOneVariableOnly flips the
	// first object from 0 to 1 while a second object for the same name still reads 0, giving "1 1
	// 0 1".
	INSTANTIATE_TEST_SUITE_P(Precedence, ConfigProbeTest, testing::ValuesIn(precedenceCases), caseName);

	// Lists come from the file only; repeated items collapse.
	const Case listCases[] = {
		{"DefaultStrings", nullptr, nullptr, {"values", "list-string:instrument.verbose.areas"}, false,
			"instrument.verbose.areas=[!ComputePlaceManagement,!DependenciesByAccess,!DependenciesByAccessLinks,!DependenciesByGroup,"
			"!LeaderThread,!TaskStatus,!ThreadManagement,all] 0 8\n"},
		{"DefaultEmpty", nullptr, nullptr, {"values", "list-uint:cpumanager.sponge_cpus"}, false, "cpumanager.sponge_cpus=[] 0 0\n"},
		{"FileWithRepeats", "[cpumanager]\nsponge_cpus = [3, 1, 3]\n", nullptr, {"values", "list-uint:cpumanager.sponge_cpus"}, false, "cpumanager.sponge_cpus=[1,3] 1 2\n"},
		{"FileEmptyList", "[instrument.verbose]\nareas = []\n", nullptr, {"values", "list-string:instrument.verbose.areas"}, false, "instrument.verbose.areas=[] 1 0\n"},
		{"OverrideIgnored", nullptr, "cpumanager.sponge_cpus=3", {"values", "list-uint:cpumanager.sponge_cpus"}, false, "cpumanager.sponge_cpus=[] 0 0\n"},
		{"OverrideIgnoredFileKept", "[cpumanager]\nsponge_cpus = [2]\n", "cpumanager.sponge_cpus=3", {"values", "list-uint:cpumanager.sponge_cpus"}, false, "cpumanager.sponge_cpus=[2] 1 1\n"},
		{"IntItemsLow32BitsSigned", "[cpumanager]\nsponge_cpus = [4294967295]\n", nullptr, {"values", "list-int:cpumanager.sponge_cpus"}, false, "cpumanager.sponge_cpus=[-1] 1 1\n"},
	};
	// After the items come the presence flag and the number of distinct items, so [3, 1, 3] gives
	// "[1,3] 1 2". An empty list in the file is present with size 0, unlike an empty default. The
	// probe sorts the items as text, which puts the names with "!" before "all"; an item 10 would
	// likewise come before 2. An override of a list changes neither the value nor the presence
	// flag.
	INSTANTIATE_TEST_SUITE_P(Lists, ConfigProbeTest, testing::ValuesIn(listCases), caseName);

	// Splitting and trimming of KORDO_CONFIG_OVERRIDE, and its errors.
	const Case overrideCases[] = {
		{"EmptyItemsSkippedBlanksTrimmed", nullptr, "scheduler.policy=fifo,,numa.tracking = off,", {"values", "string:scheduler.policy", "string:numa.tracking"}, false,
			"scheduler.policy=fifo 1\nnuma.tracking=off 1\n"},
		{"NameLowerCasedValueKeepsCase", nullptr, " SCHEDULER.Policy = LIFO ", {"values", "string:scheduler.policy"}, false, "scheduler.policy=LIFO 1\n"},
		{"LaterItemWins", nullptr, "numa.tracking=a,numa.tracking=b", {"values", "string:numa.tracking"}, false, "numa.tracking=b 1\n"},
		{"ValueMayHoldEquals", nullptr, "numa.tracking=a=b", {"values", "string:numa.tracking"}, false, "numa.tracking=a=b 1\n"},
		{"NoOperator", nullptr, "scheduler.policy", {"values", "string:scheduler.policy"}, true, "Invalid config option format"},
		{"EmptyName", nullptr, "=fifo", {"values", "string:scheduler.policy"}, true, "Invalid config option: option name cannot be empty"},
		{"EmptyValue", nullptr, "scheduler.policy=", {"values", "string:scheduler.policy"}, true, "Invalid config option: value cannot be empty in option scheduler.policy"},
		{"UnregisteredRequest", nullptr, nullptr, {"values", "uint:throttle.nosuch"}, true, "Invalid config option throttle.nosuch"},
	};
	// The first "=" ends the name, so "numa.tracking=a=b" has the value "a=b". Blanks around name
	// and value are dropped, and only the name is lower-cased: " SCHEDULER.Policy = LIFO " sets
	// scheduler.policy to "LIFO". An item without "=" is a format error, whereas an empty item
	// between two commas is skipped. In UnregisteredRequest both sources are empty, so it is the
	// name asked for that is refused.
	INSTANTIATE_TEST_SUITE_P(Override, ConfigProbeTest, testing::ValuesIn(overrideCases), caseName);

	// Each source's type rules, and values that do not read completely as
	// their kind.
	const Case typeCases[] = {
		{"BoolOverrideNumeric", nullptr, "scheduler.priority=1", {"values", "bool:scheduler.priority"}, true,
			"Configuration override for option scheduler.priority found but value '1' could not be cast to bool"},
		{"BoolOverrideCapitalised", nullptr, "scheduler.priority=True", {"values", "bool:scheduler.priority"}, true,
			"Configuration override for option scheduler.priority found but value 'True' could not be cast to bool"},
		{"BoolOverrideTrailing", nullptr, "scheduler.priority=truely", {"values", "bool:scheduler.priority"}, true,
			"Configuration override for option scheduler.priority found but value 'truely' could not be cast to bool"},
		{"IntegerOverrideTrailing", nullptr, "throttle.tasks=12abc", {"values", "uint:throttle.tasks"}, true,
			"Configuration override for option throttle.tasks found but value '12abc' could not be cast to uint64_t"},
		{"IntegerOverrideNegative", nullptr, "throttle.tasks=-1", {"values", "uint:throttle.tasks"}, true,
			"Configuration override for option throttle.tasks found but value '-1' could not be cast to uint64_t"},
		{"IntegerOverrideTooLarge", nullptr, "throttle.tasks=18446744073709551616", {"values", "uint:throttle.tasks"}, true,
			"Configuration override for option throttle.tasks found but value '18446744073709551616' could not be cast to uint64_t"},
		{"FloatOverrideWord", nullptr, "scheduler.immediate_successor=half", {"values", "float:scheduler.immediate_successor"}, true,
			"Configuration override for option scheduler.immediate_successor found but value 'half' could not be cast to double"},
		{"MemoryOverrideWord", nullptr, "misc.stack_size=sixteen", {"values", "memory:misc.stack_size"}, true,
			"Configuration override for option misc.stack_size found but value 'sixteen' could not be cast to memory size"},
		{"MemoryOverrideTwoUnits", nullptr, "misc.stack_size=16MB", {"values", "memory:misc.stack_size"}, true,
			"Configuration override for option misc.stack_size found but value '16MB' could not be cast to memory size"},
		{"FloatFileInteger", "[scheduler]\nimmediate_successor = 1\n", nullptr, {"values", "float:scheduler.immediate_successor"}, true,
			"Expecting type double in configuration option scheduler.immediate_successor, but found integer instead."},
		{"MemoryFileInteger", "[misc]\nstack_size = 8388608\n", nullptr, {"values", "memory:misc.stack_size"}, true,
			"Expecting type string in configuration option misc.stack_size, but found integer instead."},
		{"MemoryFileWord", "[misc]\nstack_size = \"sixteen\"\n", nullptr, {"values", "memory:misc.stack_size"}, true,
			"Expecting a memory size in configuration option misc.stack_size, but found 'sixteen' instead."},
		{"BoolFileString", "[scheduler]\npriority = \"true\"\n", nullptr, {"values", "bool:scheduler.priority"}, true,
			"Expecting type bool in configuration option scheduler.priority, but found string instead."},
		{"StringFileTable", "[scheduler.policy]\nname = \"fifo\"\n", nullptr, {"values", "string:scheduler.policy"}, true,
			"Detected invalid options in the config file or in the KORDO_CONFIG_OVERRIDE environment variable.\n"
			"The invalid options are:\n\tscheduler.policy.name  \n\n"
			"The config file options may have been updated in this runtime version. Please check the differences with the updated default config file:\n"
			"\t" KORDO_DEFAULT_CONFIG "\n"},
		{"IntegerFileNegative", "[throttle]\ntasks = -5\n", nullptr, {"values", "uint:throttle.tasks"}, true,
			"Expecting an unsigned integer in configuration option throttle.tasks, but found -5 instead."},
		{"IntegerFileFloat", "[throttle]\ntasks = 5.0\n", nullptr, {"values", "uint:throttle.tasks"}, true,
			"Expecting type uint64_t in configuration option throttle.tasks, but found floating instead."},
		{"ListFileScalar", "[cpumanager]\nsponge_cpus = 3\n", nullptr, {"values", "list-uint:cpumanager.sponge_cpus"}, true,
			"Expecting type list(uint64_t) in configuration option cpumanager.sponge_cpus, but found integer instead."},
		{"ListFileMixedItems", "[cpumanager]\nsponge_cpus = [1, \"a\"]\n", nullptr, {"values", "list-uint:cpumanager.sponge_cpus"}, true,
			"Expecting type list(uint64_t) in configuration option cpumanager.sponge_cpus, but found array instead."},
		{"ListFileNegativeItem", "[cpumanager]\nsponge_cpus = [1, -1]\n", nullptr, {"values", "list-uint:cpumanager.sponge_cpus"}, true,
			"Expecting an unsigned integer in configuration option cpumanager.sponge_cpus, but found -1 instead."},
	};
	// An override is text read as the option's kind, but a file value must already have the right
	// TOML type: immediate_successor = 1 is refused as an integer, and a stack size needs quotes
	// even when it is a plain number. In StringFileTable the header makes the key
	// scheduler.policy.name, which is not registered, so the report of invalid names comes instead
	// of a type error. That message ends in a newline of its own, to which Outcome adds the one
	// that closes the error line.
	INSTANTIATE_TEST_SUITE_P(Types, ConfigProbeTest, testing::ValuesIn(typeCases), caseName);

	// kordo_config_assert: collected until the end of pre-initialisation,
	// immediate afterwards; operator search, trimming and comparisons.
	const Case assertionCases[] = {
		{"HoldsUnderDefault", nullptr, nullptr, {"assert", "throttle.tasks>5", "--preinit"}, false, "asserted\npreinit\n"},
		{"FailsUnderDefault", nullptr, nullptr, {"assert", "--preinit", "throttle.tasks<5"}, true, "Assertion failed: throttle.tasks<5"},
		{"GreaterEqualBeforeGreater", nullptr, nullptr, {"assert", "--preinit", "throttle.tasks>=5000000", "throttle.tasks<=5000000"}, false, "preinit\nasserted\nasserted\n"},
		{"NotEqual", nullptr, nullptr, {"assert", "--preinit", "throttle.tasks!=5000000"}, true, "Assertion failed: throttle.tasks!=5000000"},
		{"ListOrderNotPosition", nullptr, nullptr, {"assert", "--preinit", "scheduler.policy<x==fifo"}, true, "Option scheduler.policy<x does not exist"},
		{"MemoryWithUnit", nullptr, nullptr, {"assert", "--preinit", "misc.stack_size<=8M,misc.stack_size>8191k"}, false, "preinit\nasserted\n"},
		{"NameTrimmedLowerCasedValueCaseKept", nullptr, nullptr, {"assert", "--preinit", " SCHEDULER.POLICY == FIFO "}, true, "Assertion failed: scheduler.policy==FIFO"},
		{"NameCaseInsensitive", nullptr, nullptr, {"assert", "--preinit", "Scheduler.Policy==fifo"}, false, "preinit\nasserted\n"},
		{"EmptyItemsSkipped", nullptr, nullptr, {"assert", "--preinit", ",throttle.tasks>5,,scheduler.priority==true,"}, false, "preinit\nasserted\n"},
		{"EmptyTextDoesNothing", nullptr, nullptr, {"assert", "", "--preinit", ""}, false, "asserted\npreinit\nasserted\n"},
		{"BoolOrder", nullptr, nullptr, {"assert", "--preinit", "scheduler.priority>false"}, false, "preinit\nasserted\n"},
		{"FloatComparison", nullptr, nullptr, {"assert", "--preinit", "scheduler.immediate_successor<1"}, true, "Assertion failed: scheduler.immediate_successor<1"},
		{"StringsLexicographic", nullptr, nullptr, {"assert", "--preinit", "scheduler.policy<fifp"}, false, "preinit\nasserted\n"},
		{"AgainstOverride", nullptr, "scheduler.policy=lifo", {"assert", "--preinit", "scheduler.policy==lifo"}, false, "preinit\nasserted\n"},
		{"AgainstFile", "[throttle]\ntasks = 10\n", nullptr, {"assert", "--preinit", "throttle.tasks==10"}, false, "preinit\nasserted\n"},
		{"BoolNeedsWord", nullptr, nullptr, {"assert", "--preinit", "scheduler.priority==1"}, true, "Could not convert option scheduler.priority, value 1, op =="},
		{"IntegerTrailing", nullptr, nullptr, {"assert", "--preinit", "throttle.tasks>=12abc"}, true, "Could not convert option throttle.tasks, value 12abc, op >="},
		{"MemoryWord", nullptr, nullptr, {"assert", "--preinit", "misc.stack_size>=sixteen"}, true, "Could not convert option misc.stack_size, value sixteen, op >="},
		{"SingleEqualsIsNoOperator", nullptr, nullptr, {"assert", "--preinit", "numa.tracking=auto"}, true, "Invalid config option format"},
		{"EmptyName", nullptr, nullptr, {"assert", "--preinit", "==3"}, true, "Invalid config option: option name cannot be empty"},
		{"EmptyValue", nullptr, nullptr, {"assert", "--preinit", "throttle.tasks=="}, true, "Invalid config option: value cannot be empty in option throttle.tasks"},
		{"ListOption", nullptr, nullptr, {"assert", "--preinit", "cpumanager.sponge_cpus==3"}, true, "Option cpumanager.sponge_cpus is a list options and cannot be asserted"},
		{"UnknownOption", nullptr, nullptr, {"assert", "--preinit", "nosuch.option==3"}, true, "Option nosuch.option does not exist"},
		{"MalformedEarlyReportedAtPreinit", nullptr, nullptr, {"assert", "numa.tracking=auto", "--preinit"}, true, "Invalid config option format"},
		{"EarlyTestedInCallOrder", nullptr, nullptr, {"assert", "scheduler.policy==lifo", "throttle.tasks<5", "--preinit"}, true, "Assertion failed: scheduler.policy==lifo"},
		{"SecondPreinitTestsNothingAgain", nullptr, nullptr, {"assert", "throttle.tasks>5", "--preinit", "--preinit"}, false, "asserted\npreinit\npreinit\n"},
	};
	// The probe handles its arguments in order, so the output tells how far it got. Operators are
	// searched by kind, not by position: "scheduler.policy<x==fifo" splits at "==", which leaves
	// the odd name "scheduler.policy<x". Likewise ">=" is tried before ">", or the value would
	// start with "=". Numbers compare by value, since 8191k is 8387584 and lies below the default
	// of 8388608, and strings by character, since "fifo" < "fifp". Of two false early conditions
	// the first one given is reported, and a condition already tested is not kept for a second
	// pre-initialisation.
	INSTANTIATE_TEST_SUITE_P(Assertions, ConfigProbeTest, testing::ValuesIn(assertionCases), caseName);

	// Values that mean nothing for their option are refused when the
	// configuration is read, from either source, whatever option is asked.
	const Case rangeCases[] = {
		{"ProbabilityNegative", nullptr, "scheduler.immediate_successor=-5", {"values", "float:scheduler.immediate_successor"}, true,
			"Expecting a value from 0 to 1 in configuration option scheduler.immediate_successor, but found -5 instead."},
		{"ProbabilityAboveOne", nullptr, "scheduler.immediate_successor=2", {"values", "bool:turbo.warmup"}, true,
			"Expecting a value from 0 to 1 in configuration option scheduler.immediate_successor, but found 2 instead."},
		{"ProbabilityJustAboveOne", "[scheduler]\nimmediate_successor = 1.0000000000000002\n", nullptr, {"values", "bool:turbo.warmup"}, true,
			"Expecting a value from 0 to 1 in configuration option scheduler.immediate_successor, but found 1.0000000000000002 instead."},
		{"ProbabilityNaNInFile", "[scheduler]\nimmediate_successor = nan\n", nullptr, {"values", "float:scheduler.immediate_successor"}, true,
			"Expecting a value from 0 to 1 in configuration option scheduler.immediate_successor, but found nan instead."},
		{"ProbabilityInfinityInFile", "[scheduler]\nimmediate_successor = -inf\n", nullptr, {"values", "float:scheduler.immediate_successor"}, true,
			"Expecting a value from 0 to 1 in configuration option scheduler.immediate_successor, but found -inf instead."},
		{"ProbabilityNaNOverrideIsNoNumber", nullptr, "scheduler.immediate_successor=nan", {"values", "float:scheduler.immediate_successor"}, true,
			"Configuration override for option scheduler.immediate_successor found but value 'nan' could not be cast to double"},
		{"ProbabilityBoundsAccepted", nullptr, "scheduler.immediate_successor=0", {"values", "float:scheduler.immediate_successor"}, false,
			"scheduler.immediate_successor=0 1\n"},
		{"ProbabilityNegativeZeroAccepted", "[scheduler]\nimmediate_successor = -0.0\n", nullptr, {"values", "float:scheduler.immediate_successor"}, false,
			"scheduler.immediate_successor=-0 1\n"},
		{"ProbabilityOneAccepted", "[scheduler]\nimmediate_successor = 1.0\n", nullptr, {"values", "float:scheduler.immediate_successor"}, false,
			"scheduler.immediate_successor=1 1\n"},
		{"GroupsZero", nullptr, "taskfor.groups=0", {"values", "uint:taskfor.groups"}, true,
			"Expecting a value from 1 to 4294967295 in configuration option taskfor.groups, but found 0 instead."},
		{"GroupsZeroInFileUnread", "[taskfor]\ngroups = 0\n", nullptr, {"values", "bool:turbo.warmup"}, true,
			"Expecting a value from 1 to 4294967295 in configuration option taskfor.groups, but found 0 instead."},
		{"GroupsPast32Bits", "[taskfor]\ngroups = 4294967296\n", nullptr, {"values", "uint:taskfor.groups"}, true,
			"Expecting a value from 1 to 4294967295 in configuration option taskfor.groups, but found 4294967296 instead."},
		{"GroupsBoundsAccepted", "[taskfor]\ngroups = 4294967295\n", nullptr, {"values", "uint:taskfor.groups"}, false,
			"taskfor.groups=4294967295 1\n"},
		{"GroupsOneAccepted", nullptr, "taskfor.groups=1", {"values", "uint:taskfor.groups"}, false, "taskfor.groups=1 1\n"},
	};
	// Rows that ask for turbo.warmup show that the check does not depend on the option requested.
	// 1.0000000000000002 is the next double above 1, and the message must print enough digits to
	// tell them apart. NaN compares false with both bounds and still has to be refused, while -0.0
	// equals 0 and passes with its sign. For taskfor.groups, 4294967296 is 2^32, whose low 32 bits
	// are 0, so the range has to be tested before the value is cut to an unsigned int.
	INSTANTIATE_TEST_SUITE_P(Ranges, ConfigProbeTest, testing::ValuesIn(rangeCases), caseName);

	// The turbo mode prints the setting and then goes through the warmup phase and the shutdown,
	// so a row passes only if those steps return too.
	const Case turboCases[] = {
		{"WarmupDefault", nullptr, "turbo.enabled=true", {"turbo"}, false, "warmup=1\n"},
		{"WarmupOff", "[turbo]\nwarmup = false\n", nullptr, {"turbo"}, false, "warmup=0\n"},
	};
	INSTANTIATE_TEST_SUITE_P(Turbo, ConfigProbeTest, testing::ValuesIn(turboCases), caseName);

	//! The stderr of a failed run, with the invalid names line split into
	//! its names (listed in no particular order).
	struct InvalidReport {
		// The report with its names replaced by the marker <names>, ready to compare with
		// invalidReportText.
		std::string text;
		// A set, because the expected names can then be compared whatever order the report lists
		// them in.
		std::set<std::string> names;
	};

	// Separates the part of the report that is fixed from the part whose order is not, so that the
	// tests can compare each exactly.
	InvalidReport splitReport(const std::string &err)
	{
		InvalidReport report;
		std::istringstream lines(err);
		std::string line;
		// Counts lines from 0, so index 2 is the third line, the one after "The invalid options
		// are:".
		int index = 0;
		while (std::getline(lines, line)) {
			// The increment stands first in the condition so that each line is counted, whatever
			// the later tests say. A third line without a leading tab is copied unchanged and then
			// fails the comparison with the fixed text.
			if (index++ == 2 && !line.empty() && line[0] == '\t') {
				std::string rest = line.substr(1);
				size_t position;
				// Each name is followed by two spaces: "a.b  c.d  " gives a.b, then c.d, and
				// leaves rest empty.
				while ((position = rest.find("  ")) != std::string::npos) {
					report.names.insert(rest.substr(0, position));
					rest = rest.substr(position + 2);
				}
				// Whatever is left without its two closing spaces is kept after the marker, so a
				// badly formed names line shows up in the comparison instead of being lost.
				report.text += "\t<names>" + rest + "\n";
			} else {
				report.text += line + "\n";
			}
		}
		return report;
	}

	// What splitReport makes of a complete report. The blank line at the end comes from the
	// message's own final newline followed by the one that closes the error line.
	// KORDO_DEFAULT_CONFIG has to be a string literal, since it is joined to its neighbours at
	// compile time.
	const char *const invalidReportText =
		"Error: Detected invalid options in the config file or in the KORDO_CONFIG_OVERRIDE environment variable.\n"
		"The invalid options are:\n"
		"\t<names>\n"
		"\n"
		"The config file options may have been updated in this runtime version. Please check the differences with the updated default config file:\n"
		"\t" KORDO_DEFAULT_CONFIG "\n"
		"\n";

	// Mixes good and bad names in both sources and expects one report that covers them all, not a
	// stop at the first.
	TEST(ConfigInvalidOptionsTest, ReportListsEveryBadNameOfFileAndOverride)
	{
		ProbeRunner runner;
		// Names in the file keep their case, so Policy is a bad name beside the valid policy. The
		// empty [throttle] table holds no key and therefore adds nothing to the report.
		const std::string path = runner.writeFile(
			"[scheduler]\nPolicy = \"fifo\"\npolicy = \"fifo\"\n"
			"[nosuch]\nkey = 1\n[nosuch.deeper]\nkey = [1]\n"
			"[throttle]\n");
		ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(),
			"bogus.option=3, Throttle.Tasks=4,scheduler=fifo", {"values", "uint:throttle.tasks"});
		EXPECT_FALSE(result.exited);
		InvalidReport report = splitReport(result.err);
		EXPECT_EQ(report.text, invalidReportText);
		// Throttle.Tasks is absent because names in the override are lower-cased before they are
		// looked up. The override's "scheduler" is listed since it names a table, not an option.
		EXPECT_EQ(report.names, (std::set<std::string>{"scheduler.Policy", "nosuch.key", "nosuch.deeper.key", "bogus.option", "scheduler"}));
	}

	TEST(ConfigInvalidOptionsTest, CheckedBeforeAnyValueIsAnswered)
	{
		// The override is fine, but an unknown file key stops the first read.
		ProbeRunner runner;
		// The key is one letter longer than the registered turbo.warmup, which makes it an unknown
		// name and not a bad value.
		const std::string path = runner.writeFile("[turbo]\nwarmups = true\n");
		ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(), "turbo.warmup=false", {"turbo"});
		EXPECT_FALSE(result.exited);
		// The probe prints "warmup=" right after TurboSettings::initialize, so an empty output
		// shows that the run ended before that answer was given.
		EXPECT_EQ(result.out, "");
		InvalidReport report = splitReport(result.err);
		EXPECT_EQ(report.text, invalidReportText);
		EXPECT_EQ(report.names, (std::set<std::string>{"turbo.warmups"}));
	}

	TEST(ConfigFileTest, UnreadableFileNamesPathAndReason)
	{
		ProbeRunner runner;
		// Nothing creates this file, so opening it must fail even though its directory exists.
		const std::string missing = runner.directory() + "/missing.toml";
		// The reasons are the C library's texts for ENOENT and EISDIR. A directory can be opened
		// for reading on Linux, so the second case fails later than the first but has to give the
		// same form of message.
		const struct {
			std::string path;
			std::string reason;
		} cases[] = {
			{missing, "No such file or directory"},
			{runner.directory(), "Is a directory"},
		};
		for (const auto &c : cases) {
			ProbeResult result = runner.run(KORDO_CONFIG_PROBE, c.path.c_str(), nullptr, {"values", "bool:turbo.warmup"});
			EXPECT_FALSE(result.exited) << c.path;
			EXPECT_EQ(result.err, "Error: Error while opening the configuration file found in " + c.path + ". Inner error: " + c.reason + "\n");
		}
	}

	TEST(ConfigFileTest, SyntaxErrorIsFatal)
	{
		ProbeRunner runner;
		// The texts are, in turn, a table header without its closing bracket, a string without
		// quotes and a key defined twice.
		for (const char *text : {"[scheduler\npolicy = \"fifo\"\n", "[scheduler]\npolicy = fifo\n", "[scheduler]\npolicy = \"a\"\npolicy = \"b\"\n"}) {
			const std::string path = runner.writeFile(text);
			ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(), nullptr, {"values", "string:scheduler.policy"});
			EXPECT_FALSE(result.exited) << text;
			// Searching backwards from position 0 can match only at the very start, so this tests
			// for a prefix. The parser's own description after it is left open.
			EXPECT_EQ(result.err.rfind("Error: Configuration syntax error: ", 0), 0u) << result.err;
		}
	}

	// The runtime reads the file through the loader's reader: every refusal
	// names the file and what is wrong, and nothing blocks or crashes.
	TEST(ConfigFileTest, RefusedFilesNamePathAndReason)
	{
		ProbeRunner runner;
		const std::string fifo = runner.directory() + "/fifo.toml";
		// Opening a FIFO for reading normally waits for a writer, and there is none here. A reader
		// that opened it like a plain file would hang the probe instead of reporting an error.
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		const std::string open = "Error: Error while opening the configuration file found in ";
		const std::string syntax = "Error: Configuration syntax error: ";
		// This first write only serves to obtain a path; the block below replaces the content.
		const std::string big = runner.writeFile("# " + std::string(8000, 'x') + "\n");
		{
			std::string lines;
			// A line is 2 + 8000 + 1 = 8003 bytes. 131 of them make 1048393, still within 1 MiB
			// (1048576), so the loop ends after 132 with 1056396 bytes. They are all TOML
			// comments, which leaves the size as the only ground for refusal.
			while (lines.size() <= (1u << 20))
				lines += "# " + std::string(8000, 'x') + "\n";
			// The unnamed stream is destroyed at the end of the statement, which flushes and
			// closes the file before the probe reads it.
			std::ofstream(big) << lines;
		}
		// The byte 0xFF occurs nowhere in valid UTF-8. On the second line "report_prefix = '"
		// takes 17 columns, so the error is expected at column 18.
		const std::string utf8 = runner.writeFile("[loader]\nreport_prefix = '\xff'\n");
		std::string nested = "[cpumanager]\nsponge_cpus = ";
		for (int i = 0; i < 5000; i++)
			nested += "[\n";
		const std::string deep = runner.writeFile(nested);
		const std::string shared = runner.writeFile("[scheduler]\npolicy = \"lifo\"\n");
		// chmod is not subject to the umask, unlike the mode given when a file is created, so the
		// file really ends up writable by everyone. Its content is valid, which leaves the mode as
		// the only reason to refuse it.
		ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
		// Here err is the whole of stderr, prefix and newline included, because the cases start
		// with different messages. /dev/zero would supply bytes without end, so it has to be
		// refused by its type and not by reading it.
		const struct {
			std::string path;
			std::string err;
		} cases[] = {
			{fifo, open + fifo + ". Inner error: not a regular file (a FIFO)\n"},
			{"/dev/zero", open + "/dev/zero. Inner error: not a regular file (a character device)\n"},
			{big, open + big + ". Inner error: larger than 1048576 bytes (1 MiB)\n"},
			{utf8, syntax + utf8 + ": invalid UTF-8 at line 2, column 18\n"},
			{deep, syntax + deep + ": arrays and inline tables nested more than 32 deep (line 34)\n"},
			{shared, "Error: Refusing the configuration file " + shared
				+ ": it is writable by its group and by every user (mode 0666): another user could change the configuration\n"},
		};
		for (const auto &c : cases) {
			ProbeResult result = runner.run(KORDO_CONFIG_PROBE, c.path.c_str(), nullptr, {"values", "string:scheduler.policy"});
			EXPECT_FALSE(result.exited) << c.path;
			// Dying of a crash such as SIGSEGV would also count as not exited; asking for SIGABRT
			// tells a reported error from that.
			EXPECT_EQ(result.status, SIGABRT) << c.path;
			EXPECT_EQ(result.err, c.err);
		}
	}

	TEST(ConfigFileTest, MissingLoaderSymbolIsFatal)
	{
		ProbeRunner runner;
		// No file and no override are given, so the missing symbol is the only thing that can go
		// wrong. The runtime must end with this message and not carry on with default values.
		ProbeResult result = runner.run(KORDO_CONFIG_PROBE_NO_LOADER, nullptr, nullptr, {"values", "bool:turbo.warmup"});
		EXPECT_FALSE(result.exited);
		EXPECT_EQ(result.err, "Error: Could not find the symbol _kordo_config_path: the runtime must be loaded through the Kordo loader library\n");
	}

	//! The first CPUs of the test's own affinity mask, by operating-system
	//! number, at most count of them.
	std::vector<int> firstCPUs(size_t count)
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		std::vector<int> cpus;
		// On failure the list is still empty, and the caller's assertion on an empty list turns
		// that into a test failure.
		if (sched_getaffinity(0, sizeof(set), &set) != 0)
			return cpus;
		// Goes upwards, so the result is sorted, and it is shorter than count when the mask holds
		// fewer CPUs.
		for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < count; cpu++) {
			if (CPU_ISSET(cpu, &set))
				cpus.push_back(cpu);
		}
		return cpus;
	}

	// Puts the separator between items only: {0, 2} with ", " gives "0, 2". An empty text marks
	// the first item, which works because a number is never printed as an empty string. The test
	// uses ", " inside a TOML array and "," for the probe's command line.
	std::string joined(const std::vector<int> &cpus, const char *separator)
	{
		std::string text;
		for (int cpu : cpus)
			text += (text.empty() ? "" : separator) + std::to_string(cpu);
		return text;
	}

	// Options whose bad values showed only once the runtime ran: a sponge
	// set covering every CPU hung for ever, and a tiny stack ended in
	// "Error: Invalid argument".  Each case starts and stops the runtime on
	// the CPUs it names, running 100 tasks.
	TEST(ConfigRuntimeTest, SpongeCPUsAndStackSize)
	{
		// Two CPUs are enough to tell "all sponges" from "one left over". They come from the
		// test's own mask because the probe must be allowed to bind itself to them.
		const std::vector<int> cpus = firstCPUs(2);
		// Has to stop the test here: with an empty list, begin() + 1 on the next line would be out
		// of range.
		ASSERT_FALSE(cpus.empty());
		const std::vector<int> first(cpus.begin(), cpus.begin() + 1);
		const std::string all = joined(cpus, ", ");
		const std::string sponge = "[cpumanager]\nsponge_cpus = ";
		const std::string stackError = "Expecting a size of at least 65536 bytes in configuration option misc.stack_size, but found ";
		// Not the shared Case, since these files are put together at run time: a plain char
		// pointer into such a temporary string would dangle, so the text is owned here.
		struct RuntimeCase {
			const char *label;
			std::string file;
			const char *override;
			// The probe sets its affinity to these CPUs before it starts the runtime, so they form
			// the mask that the sponge set is measured against.
			std::vector<int> cpus;
			bool fails;
			std::string expected; // standard output, or the fatal error line
		};
		// In SpongesOutsideTheMaskDoNotCount the mask is one CPU while the list names more, so the
		// message must say 1: only sponges inside the mask are counted. CPU 4000 lies beyond the
		// 1024 that a cpu_set_t can hold, which puts it outside any mask used here. For the stack,
		// 64K is exactly the minimum of 65536 bytes and runs, while 65535 is refused. The sizes 0
		// and 1 come through the override and 65535 through the file, so both sources are covered.
		std::vector<RuntimeCase> cases = {
			{"EveryCPUASponge", sponge + "[" + all + "]\n", nullptr, cpus, true,
				"Configuration option cpumanager.sponge_cpus covers every CPU of the process (" + std::to_string(cpus.size())
				+ " of them): at least one must be left to run tasks"},
			{"SpongesOutsideTheMaskDoNotCount", sponge + "[" + all + ", 4000]\n", nullptr, first, true,
				"Configuration option cpumanager.sponge_cpus covers every CPU of the process (1 of them): at least one must be left to run tasks"},
			{"NoSponge", "", nullptr, cpus, false, "ran=100\n"},
			{"OnlyCPUsOutsideTheMask", sponge + "[4000]\n", nullptr, first, false, "ran=100\n"},
			{"StackZero", "", "misc.stack_size=0", cpus, true, stackError + "0 instead."},
			{"StackOne", "", "misc.stack_size=1", cpus, true, stackError + "1 instead."},
			{"StackJustBelowTheMinimum", "[misc]\nstack_size = \"65535\"\n", nullptr, cpus, true, stackError + "65535 instead."},
			{"StackAtTheMinimumRuns", "", "misc.stack_size=64K", cpus, false, "ran=100\n"},
		};
		// With a single CPU either row would cover the whole mask and so repeat EveryCPUASponge
		// instead of succeeding. Trying each of the two in turn shows that the remaining CPU may
		// be the first or the last.
		if (cpus.size() > 1) {
			cases.push_back({"OneOfTwoASponge", sponge + "[" + std::to_string(cpus[0]) + "]\n", nullptr, cpus, false, "ran=100\n"});
			cases.push_back({"TheOtherOfTwoASponge", sponge + "[" + std::to_string(cpus[1]) + "]\n", nullptr, cpus, false, "ran=100\n"});
		}
		for (const RuntimeCase &c : cases) {
			// The cases share one loop in one test, so the label has to be attached to the
			// failures by hand.
			SCOPED_TRACE(c.label);
			ProbeRunner runner;
			const std::string path = runner.writeFile(c.file);
			// The runtime mode takes exactly two further arguments, the CPU list and the number of
			// tasks; with another count the probe returns 2 without starting anything.
			ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(), c.override, {"runtime", joined(c.cpus, ","), "100"});
			if (c.fails) {
				EXPECT_FALSE(result.exited) << result.out;
				EXPECT_EQ(result.status, SIGABRT);
				EXPECT_EQ(result.err, "Error: " + c.expected + "\n");
			} else {
				EXPECT_TRUE(result.exited && result.status == 0) << result.status << " " << result.err;
				// The probe prints this line only after it has counted 100 disposals and
				// kordo_shutdown has returned, so it also shows that the runtime stopped in good
				// order. Unlike in Outcome, stderr is shown on failure but not compared.
				EXPECT_EQ(result.out, c.expected);
			}
		}
	}

	// A set-group-id program runs in secure execution, where the caller's
	// environment must not set options (KORDO_CONFIG_OVERRIDE used to reach
	// any of them).  As root, a copy of the helper made set-group-id to a
	// group the process does not hold is such a program for root too.
	TEST(ConfigSecureExecutionTest, OverrideIgnoredInASetGroupIdProgram)
	{
		// Giving the file to a group the process is not in is reserved to a privileged user, so
		// without root the program under test cannot be made.
		if (geteuid() != 0)
			GTEST_SKIP() << "making a set-group-id program of another group needs root";
		ProbeRunner runner;
		// The bits are changed on a copy, so the installed helper that the other tests run keeps
		// its owner and mode.
		const std::string copy = runner.directory() + "/config-probe-setgid";
		ASSERT_EQ(std::system(("cp '" KORDO_CONFIG_PROBE "' '" + copy + "'").c_str()), 0);
		// A group that nothing on the machine uses.
		const gid_t group = 54321;
		// The process must not hold this group, or running the copy would not change its group and
		// the kernel would not ask for secure execution.
		ASSERT_EQ(getgrgid(group), nullptr);
		// The owner has to be changed before the mode: Linux clears the set-group-id bit of an
		// executable when its owner or group changes, so the reverse order would lose it.
		ASSERT_EQ(chown(copy.c_str(), 0, group), 0);
		ASSERT_EQ(chmod(copy.c_str(), 02755), 0);

		// Asks the kernel first, through a mode that reads no configuration, so that what the
		// environment can do is settled before the override is tried.
		ProbeResult secure = runner.run(copy, nullptr, nullptr, {"secure"});
		ASSERT_TRUE(secure.exited && secure.status == 0) << secure.err;
		// Without secure execution the override would rightly be applied and the checks below
		// would fail, so the case is skipped instead.
		if (secure.out != "secure=1\n")
			GTEST_SKIP() << "the set-group-id bit does not take effect here (a nosuid file system or an emulator)";

		// Each value differs from the default, so an option that slipped through would be seen. A
		// stack size of 1 is harmless here because the values mode does not start the runtime, and
		// the minimum is not applied when the value is merely read.
		const char *override = "scheduler.policy=lifo,misc.stack_size=1,throttle.tasks=0";
		const std::vector<std::string> values = {"values", "string:scheduler.policy", "memory:misc.stack_size", "uint:throttle.tasks"};
		ProbeResult ignored = runner.run(copy, nullptr, override, values);
		EXPECT_TRUE(ignored.exited && ignored.status == 0) << ignored.err;
		// The path is null, so the installed default file is read and it sets these options. The
		// presence flag is therefore 1 with or without the override, and only the values tell the
		// two runs apart.
		EXPECT_EQ(ignored.out, "scheduler.policy=fifo 1\nmisc.stack_size=8388608 1\nthrottle.tasks=5000000 1\n");
		EXPECT_EQ(ignored.err, "");

		// The same program without the bit takes the override.
		ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
		// The file, its group and the environment are as before and only the bit is gone, which
		// shows that the bit alone made the difference above.
		ProbeResult taken = runner.run(copy, nullptr, override, values);
		EXPECT_TRUE(taken.exited && taken.status == 0) << taken.err;
		EXPECT_EQ(taken.out, "scheduler.policy=lifo 1\nmisc.stack_size=1 1\nthrottle.tasks=0 1\n");
	}

	//! name -> (kind, present, value) of every registered option.
	struct Dumped {
		// The word printed by the dump mode, with "-list" added for a list option, as in
		// "integer-list".
		std::string kind;
		// "1" if a file or an override set the option, "0" if the value is the registered default;
		// kept as text, so a missing entry has neither.
		std::string present;
		std::string value;
	};

	// Reads the lines of the dump mode, each holding name, kind, presence and value:
	// "misc.stack_size memory 0 8388608" gives the kind "memory", the presence "0" and the value
	// "8388608". The map sorts by name, so the order of the output is recorded separately in
	// order, to which names are appended.
	std::map<std::string, Dumped> parseDump(const std::string &out, std::vector<std::string> &order)
	{
		std::map<std::string, Dumped> options;
		std::istringstream lines(out);
		std::string line;
		while (std::getline(lines, line)) {
			std::istringstream fields(line);
			std::string name;
			Dumped dumped;
			fields >> name >> dumped.kind >> dumped.present;
			// Takes away the one blank after the presence flag. The rest of the line is the value
			// as it stands, so it may be empty or contain blanks, which reading with >> would not
			// allow.
			fields.get();
			std::getline(fields, dumped.value);
			order.push_back(name);
			options[name] = dumped;
		}
		return options;
	}

	TEST(DefaultConfigFileTest, ListsEveryOptionWithItsRegisteredDefault)
	{
		ProbeRunner runner;
		// An empty file sets nothing, so this run shows the defaults registered in the runtime.
		const std::string empty = runner.writeFile("");
		ProbeResult defaults = runner.run(KORDO_CONFIG_PROBE, empty.c_str(), nullptr, {"dump"});
		// KORDO_CONFIG unset: the helper reads the installed default file.
		ProbeResult installed = runner.run(KORDO_CONFIG_PROBE, nullptr, nullptr, {"dump"});
		ASSERT_TRUE(defaults.exited && defaults.status == 0) << defaults.err;
		ASSERT_TRUE(installed.exited && installed.status == 0) << installed.err;

		std::vector<std::string> order, installedOrder;
		std::map<std::string, Dumped> registered = parseDump(defaults.out, order);
		std::map<std::string, Dumped> fromFile = parseDump(installed.out, installedOrder);
		// Compares the sequence as well as the names, so the file that was read must not influence
		// which options are listed or in what order.
		EXPECT_EQ(order, installedOrder);

		std::map<std::string, int> kinds;
		for (const auto &entry : registered) {
			kinds[entry.second.kind]++;
			EXPECT_EQ(entry.second.present, "0") << entry.first;
			// For a name that the second run did not print, this inserts an empty entry. Its
			// presence is then neither "0" nor "1", and the next check reports the option as
			// missing.
			const Dumped &file = fromFile[entry.first];
			EXPECT_EQ(file.present, "1") << entry.first << " is missing from the default file";
			EXPECT_EQ(file.kind, entry.second.kind);
			// The one option whose file value differs on purpose from its registered default. Both
			// values are pinned, so a change on either side is noticed.
			if (entry.first == "version.dependencies") {
				EXPECT_EQ(entry.second.value, "discrete");
				EXPECT_EQ(file.value, "regions");
			} else {
				EXPECT_EQ(file.value, entry.second.value) << entry.first;
			}
		}
		// Fixed totals, which must be updated whenever an option is added or removed. The counts
		// by kind below add up to the same number: 32 + 1 + 20 + 1 + 15 + 5 + 3 = 77.
		EXPECT_EQ(registered.size(), 77u);
		EXPECT_EQ(kinds, (std::map<std::string, int>{
			{"bool", 32}, {"float", 1}, {"integer", 20}, {"integer-list", 1},
			{"string", 15}, {"string-list", 5}, {"memory", 3}}));
		// The dump mode keeps the registered order, with "all" first, whereas the values mode
		// sorts the items; that is why DefaultStrings expects the same list with "all" at the end.
		EXPECT_EQ(registered["instrument.verbose.areas"].value,
			"[all,!ComputePlaceManagement,!DependenciesByAccess,!DependenciesByAccessLinks,"
			"!DependenciesByGroup,!LeaderThread,!TaskStatus,!ThreadManagement]");
	}

#ifdef KORDO_CONFIG_VARIANT_PROBE
	TEST(ConfigVariantTest, CInterfaceOfAVariantCollectsConditions)
	{
		// Before pre-initialisation conditions are only collected: even a
		// false or a malformed one returns.
		ProbeRunner runner;
		// The override wins over the file, so the policy is fifo and the condition
		// scheduler.policy==lifo is false. The second condition has a single "=", which is no
		// operator for an assertion.
		const std::string path = runner.writeFile("[scheduler]\npolicy = \"lifo\"\n");
		// This helper takes the conditions directly as its arguments, without a mode word in
		// front.
		ProbeResult result = runner.run(KORDO_CONFIG_VARIANT_PROBE, path.c_str(), "scheduler.policy=fifo",
			{"scheduler.policy==lifo", "numa.tracking=auto"});
		EXPECT_TRUE(result.exited && result.status == 0) << result.err;
		// One line for each condition: neither call may end the process, although after
		// pre-initialisation both would be fatal.
		EXPECT_EQ(result.out, "returned\nreturned\n");
		EXPECT_EQ(result.err, "");
	}
#endif
}
