// The runtime over the trace back-end running programs (trace-probe), one
// process per run, each into a fresh trace directory: every trace goes
// through the checker, at every level, and the mended faults get their
// regression runs.

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/lumo/TraceChecker.hpp"
#include "lumo/support/TempDir.hpp"
#include "support/config/ProbeRunner.hpp"

namespace {
	struct ProbeRun {
		ProbeResult probe;
		TraceCheck::Result trace;
	};

	//! The value of "name=" on a line of the probe's output.
	std::string outputValue(std::string const &out, std::string const &name)
	{
		std::istringstream lines(out);
		for (std::string line; std::getline(lines, line);) {
			if (line.rfind(name + "=", 0) == 0)
				return line.substr(name.size() + 1);
		}
		return "";
	}

	std::vector<int64_t> numbers(std::string const &list)
	{
		std::vector<int64_t> result;
		std::istringstream items(list);
		for (std::string item; std::getline(items, item, ',');)
			result.push_back(std::stoll(item));
		return result;
	}

	std::vector<int64_t> sorted(std::vector<int64_t> values)
	{
		std::sort(values.begin(), values.end());
		return values;
	}

	//! Runs the probe with arguments and override into a fresh trace
	//! directory below dir, and checks the trace.
	ProbeRun runProbe(TempDir const &dir, std::vector<std::string> const &arguments, std::string const &override,
		int level = 2)
	{
		ProbeRunner runner;
		setenv("LUMO_TRACEDIR", (dir / "trace").c_str(), 1);
		ProbeRun run;
		run.probe = runner.run(TRACE_PROBE, nullptr, override.empty() ? nullptr : override.c_str(), arguments);
		unsetenv("LUMO_TRACEDIR");
		TraceCheck::Options options;
		options.level = level;
		run.trace = TraceCheck::check(dir / "trace", options);
		return run;
	}

	void expectSameCpus(ProbeRun const &run)
	{
		trace::Stream const *main = run.trace.mainStream();
		ASSERT_NE(main, nullptr);
		std::vector<int64_t> listed;
		for (auto const &cpu : main->metadata["lumo"]["loom_cpus"])
			listed.push_back(cpu["phyid"].get<int64_t>());
		EXPECT_EQ(sorted(listed), numbers(outputValue(run.probe.out, "cpus")));
	}

	//! Which codes a level writes, from the codes of the program run.
	struct LevelCase {
		int level;
		//! Codes that must appear.
		std::vector<std::string> present;
	};

	void PrintTo(LevelCase const &levelCase, std::ostream *os)
	{
		*os << "level " << levelCase.level;
	}

	class TracedRuntimeLevels : public ::testing::TestWithParam<LevelCase> {
	};

	std::vector<std::string> const level1Codes = {"OHx", "OHe", "OHC", "OHp", "OHr", "OHc", "OAr", "OB.",
		"6Hm", "6HM", "6Hw", "6HW", "6Hl", "6HL", "6Tc", "6Tx", "6Te", "6Tp", "6Tr", "6Yc"};
	std::vector<std::string> const level2Codes = {"6W[", "6W]", "6Wt", "6WT", "6W*", "6Pp", "6Pr",
		"6U[", "6U]", "6F[", "6F]", "6C[", "6C]", "6t[", "6t]", "6Bb", "6BB", "6Bu", "6BU", "6Bw", "6BW",
		"6Bf", "6BF", "6Dr", "6DR", "6Du", "6DU"};
	std::vector<std::string> const level3Codes = {"6Ma", "6MA", "6Mf", "6MF", "6Sa", "6SA"};

	std::vector<std::string> join(std::vector<std::vector<std::string>> const &lists)
	{
		std::vector<std::string> result;
		for (auto const &list : lists)
			result.insert(result.end(), list.begin(), list.end());
		return result;
	}
}

// The program: a chain of tasks over one datum and independent ones, a
// taskwait, a timed wait, a blocked task that the program's own thread
// unblocks, a task held open by an event that thread fulfils, and a
// function that thread spawns.  At each level, every event written has a
// level up to the configured one, and the events the program must cause
// at that level are there.
TEST_P(TracedRuntimeLevels, ProgramLeavesACompleteTrace)
{
	LevelCase const &levelCase = GetParam();
	TempDir dir;
	ProbeRun run = runProbe(dir, {"program", "50"}, "instrument.lumo.level=" + std::to_string(levelCase.level),
		levelCase.level);
	ASSERT_TRUE(run.probe.exited && run.probe.status == 0) << run.probe.out << run.probe.err;
	EXPECT_EQ(run.probe.err, "");
	EXPECT_EQ(outputValue(run.probe.out, "done ran"), "103") << run.probe.out;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	if (!run.trace.notes.empty())
		std::cout << run.trace.describe();

	// The checker refuses any event above the level.
	std::map<std::string, size_t> counts = run.trace.counts();
	for (std::string const &code : levelCase.present)
		EXPECT_GT(counts[code], 0u) << code << " missing at level " << levelCase.level;

	if (levelCase.level == 0) {
		// Not even "OHx", "OB." or "6Yc": each stream is its header.
		EXPECT_GT(run.trace.streams.size(), 1u);
		for (trace::Stream const &stream : run.trace.streams)
			EXPECT_TRUE(stream.events.empty()) << stream.relativeDir;
		return;
	}
	expectSameCpus(run);
	// Main and leader wrote streams; the program's own thread too.
	EXPECT_GE(run.trace.streams.size(), 3u);
	if (levelCase.level >= 2) {
		// The tasks: 100 created from main, main itself, the blocked and
		// the event one, the one spawned from the program's thread.
		EXPECT_EQ(counts["6Tx"], 104u);
	}
}

INSTANTIATE_TEST_SUITE_P(Trace, TracedRuntimeLevels, ::testing::Values(
	LevelCase{0, {}},
	LevelCase{1, level1Codes},
	LevelCase{2, join({level1Codes, level2Codes})},
	LevelCase{3, join({level1Codes, level2Codes, level3Codes})}),
	[](::testing::TestParamInfo<LevelCase> const &info) { return "Level" + std::to_string(info.param.level); });

// Regression: the types this program registers after pre-initialisation
// were never declared, and their tasks carried type 0, which the emulator
// refuses; and the function the program's own thread spawned ended the
// process ("thread is not initialized").  Each type is declared once, and
// the thread has a stream from "OHx" (-1, -1, 0) to "OHe".
TEST(TracedRuntime, LateTypesAndForeignThreadsAreTraced)
{
	TempDir dir;
	ProbeRun run = runProbe(dir, {"program", "10"}, "");
	ASSERT_TRUE(run.probe.exited && run.probe.status == 0) << run.probe.out << run.probe.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();

	std::map<std::string, int> declared;
	size_t foreign = 0;
	for (trace::Stream const &stream : run.trace.streams) {
		std::vector<trace::Event> events = TraceCheck::withoutFlushes(stream);
		for (trace::Event const &event : events) {
			if (event.mcv == "6Yc")
				declared[std::string((char const *) event.payload.data() + 4)]++;
		}
		if (!events.empty() && events[0].mcv == "OHx" && events[0].field<int32_t>(4) == -1
			&& &stream != run.trace.mainStream()) {
			foreign++;
			EXPECT_EQ(events[0].field<int32_t>(0), -1);
			EXPECT_EQ(events[0].field<uint64_t>(8), 0u);
		}
	}
	for (char const *label : {"main", "probe-chain", "probe-plain", "probe-blocked", "probe-event", "probe-from-thread"})
		EXPECT_EQ(declared[label], 1) << label;
	EXPECT_EQ(foreign, 1u) << "the program's own thread";
}

// Regression: the type of a function spawned during pre-initialisation
// (here the throttle's service) was declared twice, under two ids.
TEST(TracedRuntime, TypeSpawnedDuringPreinitIsDeclaredOnce)
{
	TempDir dir;
	ProbeRun run = runProbe(dir, {"program", "10"}, "throttle.enabled=true");
	ASSERT_TRUE(run.probe.exited && run.probe.status == 0) << run.probe.out << run.probe.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	size_t throttle = 0;
	for (trace::Stream const &stream : run.trace.streams) {
		for (trace::Event const &event : stream.events) {
			if (event.mcv == "6Yc" && std::string((char const *) event.payload.data() + 4) == "Throttle evaluate")
				throttle++;
		}
	}
	EXPECT_EQ(throttle, 1u);
}
