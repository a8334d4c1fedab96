#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/config/ProbeRunner.hpp"

// The facade through whole runs of the helper, one process per
// configuration, each in a folder of its own.  The helper's clock moves only
// when it says so, so the report and the wisdom file have one exact text.

namespace {
	const std::string probe = KORDO_MONITORING_PROBE;
	const std::string wisdomName = ".kordo-monitoring-wisdom.json";
	const std::string reportName = "output-monitoring.txt";

	std::string slurp(const std::string &path)
	{
		std::ifstream file(path);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	bool exists(const std::string &path)
	{
		struct stat status;
		return stat(path.c_str(), &status) == 0;
	}

	//! The files a folder holds.
	std::vector<std::string> filesIn(const std::string &folder)
	{
		std::vector<std::string> files;
		for (const std::string &name : {reportName, wisdomName}) {
			if (exists(folder + "/" + name))
				files.push_back(name);
		}
		return files;
	}

	// The report of the helper's run: two types (the dotted one with counter
	// values, three of them shown in kilobytes), three CPUs.  Padded fields
	// keep their trailing blanks.
	const std::string goldenReport =
		"\n"
		"+-----------------------------+\n"
		"|       TASK STATISTICS       |\n"
		"+-----------------------------+\n"
		"STATS   MONITORING   TASK-TYPE (INSTANCES)          a.b (2)                  \n"
		"STATS   MONITORING   NORMALIZED COST                AVG / STDEV               500.00000  / 0.00000   \n"
		"STATS   MONITORING   NORMALIZED COST                PREDICTION ACCURACY       100.00%   \n"
		"STATS   MONITORING   EFFECTIVE PARALLELISM          RAW DATA                  0.03000   \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_L3_OCCUP        SUM / AVG / STDEV         3.00000         / 1.50000         / 0.50000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_L3_OCCUP        PREDICTION ACCURACY       100.00%   \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_LMEM_BW         SUM / AVG / STDEV         4.00000         / 2.00000         / 2.00000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_LMEM_BW         PREDICTION ACCURACY       NA        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_RMEM_BW         SUM / AVG / STDEV         4.00000         / 2.00000         / 1.00000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_RMEM_BW         PREDICTION ACCURACY       16.67%    \n"
		"STATS   HWCOUNTERS   PAPI_TOT_CYC                   SUM / AVG / STDEV         1500.00000      / 750.00000       / 250.00000      \n"
		"STATS   HWCOUNTERS   PAPI_TOT_CYC                   PREDICTION ACCURACY       100.00%   \n"
		"+-----------------------------+\n"
		"STATS   MONITORING   TASK-TYPE (INSTANCES)          plain (2)                \n"
		"STATS   MONITORING   NORMALIZED COST                AVG / STDEV               9876.50000 / 123.50000 \n"
		"STATS   MONITORING   NORMALIZED COST                PREDICTION ACCURACY       97.53%    \n"
		"STATS   MONITORING   EFFECTIVE PARALLELISM          RAW DATA                  0.39506   \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_L3_OCCUP        SUM / AVG / STDEV         0.00000         / 0.00000         / 0.00000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_L3_OCCUP        PREDICTION ACCURACY       NA        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_LMEM_BW         SUM / AVG / STDEV         0.00000         / 0.00000         / 0.00000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_LMEM_BW         PREDICTION ACCURACY       NA        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_RMEM_BW         SUM / AVG / STDEV         0.00000         / 0.00000         / 0.00000        \n"
		"STATS   HWCOUNTERS   PQOS_MON_EVENT_RMEM_BW         PREDICTION ACCURACY       NA        \n"
		"STATS   HWCOUNTERS   PAPI_TOT_CYC                   SUM / AVG / STDEV         0.00000         / 0.00000         / 0.00000        \n"
		"STATS   HWCOUNTERS   PAPI_TOT_CYC                   PREDICTION ACCURACY       NA        \n"
		"+-----------------------------+\n"
		"\n"
		"+-----------------------------+\n"
		"|       CPU STATISTICS        |\n"
		"+-----------------------------+\n"
		"|   CPU(id) - Activeness(%)   |\n"
		"+-----------------------------+\n"
		"CPU(0)   - 100.00% | CPU(1)   -  10.00%\n"
		"CPU(2)   -   0.00%\n"
		"+-----------------------------+\n"
		"\n";

	// The wisdom file of that run: one member per label, the dotted label
	// whole, every value a text of 17 significant digits.
	const std::string goldenWisdom =
		"{\n"
		"    \"a.b\": {\n"
		"        \"NORMALIZED_COST\": \"500\",\n"
		"        \"PQOS_MON_EVENT_L3_OCCUP\": \"1024\",\n"
		"        \"PQOS_MON_EVENT_LMEM_BW\": \"1024\",\n"
		"        \"PQOS_MON_EVENT_RMEM_BW\": \"1792\",\n"
		"        \"PAPI_TOT_CYC\": \"500\"\n"
		"    },\n"
		"    \"plain\": {\n"
		"        \"NORMALIZED_COST\": \"9876.5\",\n"
		"        \"PQOS_MON_EVENT_L3_OCCUP\": \"0\",\n"
		"        \"PQOS_MON_EVENT_LMEM_BW\": \"0\",\n"
		"        \"PQOS_MON_EVENT_RMEM_BW\": \"0\",\n"
		"        \"PAPI_TOT_CYC\": \"0\"\n"
		"    }\n"
		"}\n";

	// What the helper says of the run: the second task of "plain" predicted
	// from the first; 10000 us pending over an activeness of 1.25; nothing
	// after shutdown.
	const std::string enabledRun =
		"prediction=10000\n"
		"elapsed=8000\n"
		"stopped enabled=0 elapsed=0 same-size=1 untouched=1\n";

	//! The helper's lines without the first ("size=").
	std::string afterSize(const std::string &out)
	{
		const size_t end = out.find('\n');
		return (end == std::string::npos) ? out : out.substr(end + 1);
	}

	class MonitoringTest : public ::testing::Test {
	protected:
		ProbeRunner _runner;
		int _folders = 0;

		std::string folder()
		{
			const std::string path = _runner.directory() + "/run" + std::to_string(_folders++);
			mkdir(path.c_str(), 0755);
			return path;
		}

		ProbeResult run(const char *override, const std::vector<std::string> &arguments)
		{
			return _runner.run(probe, nullptr, override, arguments);
		}
	};
}

// The whole run writes the report and the wisdom file as their golden
// texts; a second run seeded from that file predicts its first tasks, and
// stores what both runs learnt.
TEST_F(MonitoringTest, WholeRunAndASecondSeededRun)
{
	const std::string dir = folder();
	ProbeResult result = run("monitoring.enabled=true,monitoring.wisdom=true", {"run", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, "");
	EXPECT_EQ(afterSize(result.out), enabledRun);
	EXPECT_EQ(slurp(dir + "/" + reportName), goldenReport);
	EXPECT_EQ(slurp(dir + "/" + wisdomName), goldenWisdom);

	result = run("monitoring.enabled=true,monitoring.wisdom=true,monitoring.verbose=false", {"seeded", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, "");
	// Both types of the label "plain" are seeded, once each, from its one
	// member; the one registered after start-up is not; "idle" has no
	// member.  The counter not monitored now is not read.
	EXPECT_EQ(result.out,
		"seeds a.b probe.c:1: samples=1 cost=500 PAPI_TOT_CYC=1/500\n"
		"seeds plain probe.c:2: samples=1 cost=9876.5 PAPI_TOT_CYC=1/0\n"
		"seeds plain probe.c:3: samples=1 cost=9876.5 PAPI_TOT_CYC=1/0\n"
		"seeds plain probe.c:4: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
		"seeds idle probe.c:5: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
		"first plain prediction=9876.5\n"
		"elapsed with every CPU idle=9876.5\n"
		"first a.b prediction=1000\n"
		"stopped\n");
	// a.b: 500 and 800 / 2; plain: the sample-weighted mean of its types'
	// rolling means, (2 * 9938.25 + 9876.5) / 3; the counters of the first
	// run that this one did not monitor stay; "idle" never ran and stores
	// no cost.
	EXPECT_EQ(slurp(dir + "/" + wisdomName),
		"{\n"
		"    \"a.b\": {\n"
		"        \"NORMALIZED_COST\": \"450\",\n"
		"        \"PQOS_MON_EVENT_L3_OCCUP\": \"1024\",\n"
		"        \"PQOS_MON_EVENT_LMEM_BW\": \"1024\",\n"
		"        \"PQOS_MON_EVENT_RMEM_BW\": \"1792\",\n"
		"        \"PAPI_TOT_CYC\": \"250\"\n"
		"    },\n"
		"    \"idle\": \"\",\n"
		"    \"plain\": {\n"
		"        \"NORMALIZED_COST\": \"9917.6666666666661\",\n"
		"        \"PQOS_MON_EVENT_L3_OCCUP\": \"0\",\n"
		"        \"PQOS_MON_EVENT_LMEM_BW\": \"0\",\n"
		"        \"PQOS_MON_EVENT_RMEM_BW\": \"0\",\n"
		"        \"PAPI_TOT_CYC\": \"0\"\n"
		"    }\n"
		"}\n");
	// The report of the first run was not rewritten.
	EXPECT_EQ(slurp(dir + "/" + reportName), goldenReport);
}

namespace {
	struct FacadeCase {
		const char *label;
		//! KORDO_CONFIG_OVERRIDE; null: the defaults.
		const char *override;
		bool enabled;
		bool report;
		bool wisdom;
	};

	void PrintTo(const FacadeCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	class FacadeTest : public MonitoringTest, public ::testing::WithParamInterface<FacadeCase> {
	};
}

// Which files a run writes, by configuration.  Disabled, nothing reaches
// monitoring: no file, no statistics area, no prediction.
TEST_P(FacadeTest, FilesWritten)
{
	const FacadeCase &c = GetParam();
	const std::string dir = folder();
	ProbeResult result = run(c.override, {"run", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, "");

	std::vector<std::string> expected;
	if (c.report)
		expected.push_back(reportName);
	if (c.wisdom)
		expected.push_back(wisdomName);
	EXPECT_EQ(filesIn(dir), expected);
	if (c.report) {
		EXPECT_EQ(slurp(dir + "/" + reportName), goldenReport);
	}
	if (c.wisdom) {
		EXPECT_EQ(slurp(dir + "/" + wisdomName), goldenWisdom);
	}

	if (!c.enabled) {
		EXPECT_EQ(result.out, "size=0\nprediction=off\nelapsed=0\nstopped enabled=0 elapsed=0 same-size=1 untouched=1\n");
	} else {
		EXPECT_NE(result.out.substr(0, 7), "size=0\n");
		EXPECT_EQ(afterSize(result.out), enabledRun);
	}
}

INSTANTIATE_TEST_SUITE_P(Monitoring, FacadeTest, ::testing::Values(
	FacadeCase{"Disabled", nullptr, false, false, false},
	FacadeCase{"DisabledWithWisdomAndVerbose", "monitoring.wisdom=true,monitoring.verbose=true", false, false, false},
	FacadeCase{"EnabledReportOnly", "monitoring.enabled=true", true, true, false},
	FacadeCase{"EnabledNeitherVerboseNorWisdom", "monitoring.enabled=true,monitoring.verbose=false", true, false, false},
	FacadeCase{"EnabledWisdomWithoutVerbose", "monitoring.enabled=true,monitoring.verbose=false,monitoring.wisdom=true", true, false, true},
	FacadeCase{"EnabledBoth", "monitoring.enabled=true,monitoring.wisdom=true", true, true, true}),
	[](const ::testing::TestParamInfo<FacadeCase> &info) { return std::string(info.param.label); });

// With the report's path set to the wisdom file's, the file ends holding the
// report: the wisdom was stored first.
TEST_F(MonitoringTest, WisdomIsStoredBeforeTheReport)
{
	const std::string dir = folder();
	const std::string override = "monitoring.enabled=true,monitoring.wisdom=true,monitoring.verbose_file=" + wisdomName;
	ProbeResult result = run(override.c_str(), {"run", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(slurp(dir + "/" + wisdomName), goldenReport);
	EXPECT_FALSE(exists(dir + "/" + reportName));
}

// A working folder that cannot be written: the wisdom file is lost with a
// warning, the report goes to standard output with another, and the run
// that has finished ends normally.
TEST_F(MonitoringTest, UnwritableFolderWarns)
{
	const std::string dir = folder();
	ProbeResult result = run("monitoring.enabled=true,monitoring.wisdom=true", {"run", dir, "gone"});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err,
		"Warning: Unable to create a file in './" + wisdomName + "'\n"
		"Warning: Could not create or open the verbose file: " + reportName + ". Using standard output.\n");
	EXPECT_NE(result.out.find(goldenReport), std::string::npos) << result.out;
	EXPECT_NE(result.out.find("stopped enabled=0"), std::string::npos);
}

// A folder where the wisdom file should be: it reads as malformed and cannot
// be written; both warn, and the report is written.
TEST_F(MonitoringTest, WisdomPathThatIsAFolder)
{
	const std::string dir = folder();
	ASSERT_EQ(mkdir((dir + "/" + wisdomName).c_str(), 0755), 0);
	ProbeResult result = run("monitoring.enabled=true,monitoring.wisdom=true", {"run", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err,
		"Warning: JSON error when trying to load data from './" + wisdomName + "'\n"
		"Warning: Unable to create a file in './" + wisdomName + "'\n");
	EXPECT_EQ(slurp(dir + "/" + reportName), goldenReport);
}

namespace {
	struct WisdomCase {
		const char *label;
		//! The wisdom file before the run.
		const char *before;
		//! The helper's seed lines of a.b and of the two types of "plain"
		//! registered before start-up.
		const char *seeds;
		//! The seed line of "idle"; null: no seed.
		const char *idle;
		//! Warnings on standard error.
		const char *errors;
		//! Texts the file holds after the run, and texts it must not.
		std::vector<std::string> kept;
		std::vector<std::string> dropped;
	};

	void PrintTo(const WisdomCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	//! The seed lines of the type registered after start-up, which never
	//! gets any, and of "idle" without one.
	const char *const unseededLate = "seeds plain probe.c:4: samples=0 cost=0 PAPI_TOT_CYC=0/0\n";
	const char *const unseededIdle = "seeds idle probe.c:5: samples=0 cost=0 PAPI_TOT_CYC=0/0\n";

	const std::vector<WisdomCase> wisdomCases = {
		{"FromATextAndFromANumber",
			"{\"a.b\": {\"NORMALIZED_COST\": 500, \"PAPI_TOT_CYC\": \"12.5\"}, \"plain\": {\"NORMALIZED_COST\": \"2.5e3\"}}",
			"seeds a.b probe.c:1: samples=1 cost=500 PAPI_TOT_CYC=1/12.5\n"
			"seeds plain probe.c:2: samples=1 cost=2500 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=1 cost=2500 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"", {"\"NORMALIZED_COST\": \"450\""}, {}},
		{"UnknownLabelsGoUnmonitoredCountersStay",
			"{\"gone\": {\"NORMALIZED_COST\": \"1\"}, \"a.b\": {\"NORMALIZED_COST\": \"500\", "
			"\"PQOS_MON_EVENT_L3_OCCUP\": \"7\", \"NOTE\": \"kept\"}}",
			"seeds a.b probe.c:1: samples=1 cost=500 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"", {"\"PQOS_MON_EVENT_L3_OCCUP\": \"7\"", "\"NOTE\": \"kept\"", "\"a.b\""}, {"gone"}},
		// The label is one member name: "a" holding "b" is another type.
		{"DottedLabelIsNotAPath",
			"{\"a\": {\"b\": {\"NORMALIZED_COST\": \"5\"}}}",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"", {"\"a.b\": {"}, {"\"a\": {", "\"b\""}},
		{"MalformedFileIsRewritten",
			"{\"plain\": {\"NORMALIZED_COST\": \"100\"",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"Warning: JSON error when trying to load data from './.kordo-monitoring-wisdom.json'\n",
			{"\"NORMALIZED_COST\": \"10000\"", "\"NORMALIZED_COST\": \"400\""}, {"\"100\""}},
		// Read once per member, so one warning for the two types.
		{"UnreadableValuesAreSkipped",
			"{\"plain\": {\"NORMALIZED_COST\": \"fast\", \"PAPI_TOT_CYC\": \"-3\"}, \"a.b\": {\"NORMALIZED_COST\": \"1e999\"}}",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"Warning: Could not convert JSON data with label: NORMALIZED_COST\n"
			"Warning: Could not convert JSON data with label: NORMALIZED_COST\n"
			"Warning: Could not convert JSON data with label: PAPI_TOT_CYC\n",
			{"\"NORMALIZED_COST\": \"10000\""}, {"fast"}},
		// An earlier file with a label twice seeds each type once.
		{"RepeatedMemberSeedsOnce",
			"{\"plain\": {\"NORMALIZED_COST\": \"100\"}, \"plain\": {\"NORMALIZED_COST\": \"200\"}}",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=1 cost=100 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=1 cost=100 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"", {}, {"\"200\""}},
		// A member that is no object is replaced by one.
		{"MemberThatIsNoObject",
			"{\"plain\": \"fast\", \"a.b\": [1, 2]}",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			nullptr,
			"", {"\"NORMALIZED_COST\": \"10000\"", "\"NORMALIZED_COST\": \"400\""}, {"fast", "\"\": \"1\""}},
		// A type that never ran keeps its stored cost, its seed.
		{"TypeThatNeverRanKeepsItsCost",
			"{\"idle\": {\"NORMALIZED_COST\": \"42\"}}",
			"seeds a.b probe.c:1: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:2: samples=0 cost=0 PAPI_TOT_CYC=0/0\n"
			"seeds plain probe.c:3: samples=0 cost=0 PAPI_TOT_CYC=0/0\n",
			"seeds idle probe.c:5: samples=1 cost=42 PAPI_TOT_CYC=0/0\n",
			"", {"\"idle\": {\n        \"NORMALIZED_COST\": \"42\""}, {}},
	};

	class WisdomTest : public MonitoringTest, public ::testing::WithParamInterface<WisdomCase> {
	};
}

// The wisdom file round trip, from a file written by hand.
TEST_P(WisdomTest, SeedsAndStores)
{
	const WisdomCase &c = GetParam();
	const std::string dir = folder();
	std::ofstream(dir + "/" + wisdomName) << c.before;
	ProbeResult result = run("monitoring.enabled=true,monitoring.wisdom=true,monitoring.verbose=false", {"seeded", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, c.errors);

	const std::string seeds = std::string(c.seeds) + unseededLate + ((c.idle != nullptr) ? c.idle : unseededIdle);
	EXPECT_EQ(result.out.substr(0, seeds.size()), seeds);

	const std::string after = slurp(dir + "/" + wisdomName);
	for (const std::string &text : c.kept)
		EXPECT_NE(after.find(text), std::string::npos) << text << " in\n" << after;
	for (const std::string &text : c.dropped)
		EXPECT_EQ(after.find(text), std::string::npos) << text << " in\n" << after;
	// Every label of the run, once.
	for (const char *label : {"\"a.b\"", "\"plain\"", "\"idle\""}) {
		const size_t first = after.find(label);
		EXPECT_NE(first, std::string::npos) << label;
		EXPECT_EQ(after.find(label, first + 1), std::string::npos) << label;
	}
}

INSTANTIATE_TEST_SUITE_P(Monitoring, WisdomTest, ::testing::ValuesIn(wisdomCases),
	[](const ::testing::TestParamInfo<WisdomCase> &info) { return std::string(info.param.label); });

// The runtime's own start-up and shutdown call the facade in their places:
// tasks carry the statistics area and are freed with it, the CPU monitor
// has a record per CPU, and the report comes at the end.
TEST_F(MonitoringTest, RuntimeStartAndEnd)
{
	const std::string dir = folder();
	ProbeResult result = run("monitoring.enabled=true,monitoring.wisdom=true", {"runtime", dir});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, "");
	EXPECT_EQ(result.out, "started size=some\nelapsed in a task=0\nstopped size=same elapsed=0\n");

	const std::string report = slurp(dir + "/" + reportName);
	const std::string taskSection =
		"\n"
		"+-----------------------------+\n"
		"|       TASK STATISTICS       |\n"
		"+-----------------------------+\n";
	EXPECT_EQ(report.substr(0, taskSection.size()), taskSection);
	EXPECT_NE(report.find("CPU(0)   - "), std::string::npos) << report;
	// The task ran through the tracking points: its type stores the cost
	// of its one sample.
	const std::string wisdom = slurp(dir + "/" + wisdomName);
	EXPECT_NE(wisdom.find("\"runtime-probe\": {"), std::string::npos) << wisdom;
	EXPECT_NE(wisdom.find("NORMALIZED_COST"), std::string::npos) << wisdom;

	// Disabled, the same run writes nothing.
	const std::string quiet = folder();
	result = run(nullptr, {"runtime", quiet});
	ASSERT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.out, "started size=0\nelapsed in a task=0\nstopped size=same elapsed=0\n");
	EXPECT_EQ(filesIn(quiet), std::vector<std::string>());
}

// The statistics area: 0 when disabled, else a record and 8 bytes per
// monitored counter, and the same after shutdown, for the tasks freed then.
TEST_F(MonitoringTest, AllocationSize)
{
	ProbeResult off = run(nullptr, {"size", "3"});
	ASSERT_TRUE(off.exited && off.status == 0) << off.err;
	EXPECT_EQ(off.out, "size=0\nafter=0\n");

	std::vector<size_t> sizes;
	for (int counters : {0, 1, 3}) {
		ProbeResult on = run("monitoring.enabled=true,monitoring.verbose=false", {"size", std::to_string(counters)});
		ASSERT_TRUE(on.exited && on.status == 0) << on.err;
		size_t size = 0, after = 0;
		ASSERT_EQ(sscanf(on.out.c_str(), "size=%zu\nafter=%zu\n", &size, &after), 2) << on.out;
		EXPECT_EQ(after, size);
		sizes.push_back(size);
	}
	EXPECT_GT(sizes[0], 0u);
	EXPECT_EQ(sizes[1], sizes[0] + 8);
	EXPECT_EQ(sizes[2], sizes[0] + 24);
}

// A rolling window that means nothing is a fatal configuration error that
// names the option and the value, found at start-up whether or not
// monitoring is on.
TEST_F(MonitoringTest, RollingWindowBounds)
{
	struct Case {
		const char *override;
		const char *error;
	};
	const Case cases[] = {
		{"monitoring.rolling_window=0",
			"Error: Expecting a value from 1 to 2147483647 in configuration option monitoring.rolling_window, but found 0 instead.\n"},
		{"monitoring.rolling_window=4294967296,monitoring.enabled=true",
			"Error: Expecting a value from 1 to 2147483647 in configuration option monitoring.rolling_window, but found 4294967296 instead.\n"},
		{"monitoring.rolling_window=1,monitoring.enabled=true", nullptr},
		{"monitoring.rolling_window=2147483647", nullptr},
	};
	for (const Case &c : cases) {
		ProbeResult result = run(c.override, {"preinit"});
		if (c.error == nullptr) {
			EXPECT_TRUE(result.exited && result.status == 0) << c.override << ": " << result.err;
			EXPECT_EQ(result.out, "preinitialized\n") << c.override;
		} else {
			EXPECT_FALSE(result.exited) << c.override;
			EXPECT_EQ(result.status, SIGABRT) << c.override;
			EXPECT_EQ(result.err, c.error) << c.override;
		}
	}
}
