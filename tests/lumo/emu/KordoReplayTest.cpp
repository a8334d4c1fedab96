// A program of the model run on the tracing variant through the build
// tree's loader on 4 CPUs, at trace levels 2 and 3; lumoemu replays its
// trace with -l and with -b, and the outputs are checked against the trace.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "loader/ProgramRun.hpp"
#include "lumo/support/TraceReader.hpp"
#include "lumo/vistel/VistelCheck.hpp"

namespace {

std::vector<std::string> linesOfFile(const std::string &path)
{
	std::ifstream in(path);
	std::vector<std::string> out;
	for (std::string line; std::getline(in, line);)
		out.push_back(line);
	return out;
}

// The values written under one type in a body file.
std::set<int64_t> valuesOfType(const std::string &vst, int64_t type)
{
	// Only lines of exactly eight fields whose first is 2 count. With type 35,
	// "2:0:1:1:3:500:35:7" yields 7. The size test comes first because it guards parts[0] and
	// parts[6], and std::stoll throws on text that is not a number. Repeated values collapse in
	// the set.
	std::set<int64_t> out;
	for (const std::string &line : linesOfFile(vst)) {
		// 2:0:1:1:<row>:<time>:<type>:<value>
		std::vector<std::string> parts;
		std::stringstream fields(line);
		for (std::string part; std::getline(fields, part, ':');)
			parts.push_back(part);
		if (parts.size() == 8 && parts[0] == "2" && std::stoll(parts[6]) == type)
			out.insert(std::stoll(parts[7]));
	}
	return out;
}

// The parameter is the trace level written to kordo.toml. The program and both replays of a case
// share one scratch folder, so the replays read the trace that runProgram() left.
class KordoReplay : public ::testing::TestWithParam<int> {
protected:
	entry_test::Scratch _scratch;

	std::string traceDir() const
	{
		return _scratch.dir() + "/cwd/trace";
	}

	entry_test::Outcome runProgram()
	{
		const std::string cwd = _scratch.dir() + "/cwd";
		mkdir(cwd.c_str(), 0700);
		const std::string path = cwd + "/kordo.toml";
		// The stream is a temporary, so the file is flushed and closed at the end of this
		// statement, before the program starts.
		std::ofstream(path) << "[version]\ndependencies = \"regions\"\ninstrument = \"lumo\"\n"
				    << "[instrument.lumo]\nlevel = " << GetParam() << "\n";
		chmod(path.c_str(), 0644);
		return entry_test::run(KORDO_REPLAY_PROGRAM, {}, {"LUMO_TRACEDIR=" + traceDir()}, _scratch, 120);
	}

	entry_test::Outcome replay(const std::string &option)
	{
		return entry_test::run(LUMOEMU, {option, traceDir()}, {"LUMO_CONFIG_DIR=" LUMO_SHIPPED_CONFIG_DIR}, _scratch, 120);
	}
};

TEST_P(KordoReplay, LumoemuReplaysTheRuntimeTrace)
{
	{
		// The block destroys cpus before the replays, so it is held only while the program runs.
		entry_test::FirstCpus cpus(4);
		ASSERT_TRUE(cpus.ok()) << "needs four CPUs";
		entry_test::Outcome program = runProgram();
		ASSERT_EQ(program.status, 0) << program.out << program.err;
		EXPECT_EQ(program.out, "result=40 24\n");
	}

	std::vector<trace::Stream> streams = trace::readTrace(traceDir());
	ASSERT_FALSE(streams.empty());
	std::set<int64_t> createdTasks;
	std::set<std::string> labels;
	for (const trace::Stream &s : streams) {
		for (const trace::Event &ev : s.events) {
			if (ev.mcv == "6Tc")
				createdTasks.insert(ev.field<uint32_t>(0));
			// The label starts after the first four payload bytes and ends at its NUL, where the
			// string constructor stops.
			if (ev.mcv == "6Yc")
				labels.insert(std::string((const char *) ev.payload.data() + 4));
		}
	}
	// Every type of the program, the late one and the long label included.
	for (const char *label : {"chain", "outer", "inner", "inline", "registered-late"})
		EXPECT_EQ(labels.count(label), 1u) << label;
	std::string longLabel;
	// Gives 23 whole alphabets and then "ab", 600 letters that must come back uncut.
	for (int i = 0; i < 600; i++)
		longLabel += (char) ('a' + i % 26);
	EXPECT_EQ(labels.count(longLabel), 1u);
	// At least 78 distinct ids; the set counts a repeated id once.
	EXPECT_GE(createdTasks.size(), 40u + 6 + 24 + 6 + 2);

	// Both replays use the same trace folder, so the outputs are checked inside the loop, before
	// the next replay runs.
	for (const char *option : {"-l", "-b"}) {
		SCOPED_TRACE(option);
		entry_test::Outcome emu = replay(option);
		EXPECT_EQ(emu.status, 0) << emu.err;
		EXPECT_NE(emu.err.find("emulation finished ok"), std::string::npos) << emu.err;
		vistel::CheckResult check = vistel::checkTraceDir(traceDir());
		EXPECT_TRUE(check.ok()) << check.errorText();

		// One row per thread stream.
		std::vector<std::string> rows = linesOfFile(traceDir() + "/thread.row");
		// Guards rows[3] and the subtraction below: four heading lines, then the rows, so 5
		// streams make 9 lines.
		ASSERT_GE(rows.size(), 4u);
		EXPECT_EQ(rows[3], "LEVEL THREAD SIZE " + std::to_string(streams.size()));
		EXPECT_EQ(rows.size() - 4, streams.size());

		std::set<int64_t> shown = valuesOfType(traceDir() + "/thread.vst", 35);
		for (int64_t id : createdTasks)
			EXPECT_EQ(shown.count(id), 1u) << "task " << id;

		// The blank before and the newline after keep a label from matching as the mere beginning
		// of a longer one.
		std::string conf = trace::readFile(traceDir() + "/thread.vsc");
		for (const std::string &label : labels)
			EXPECT_NE(conf.find(" " + label + "\n"), std::string::npos) << label;
	}
	// -b was the last replay.
	struct stat st;
	EXPECT_EQ(stat((traceDir() + "/kordo-breakdown.vst").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, KordoReplay, ::testing::Values(2, 3),
	[](const ::testing::TestParamInfo<int> &info) { return "Level" + std::to_string(info.param); });

} // namespace
