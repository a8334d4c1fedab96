// lumotop run as a program over traces written by the test writer.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceWriter.hpp"
#include "lumo/utils/ToolRun.hpp"

using testtrace::event;
using testtrace::Thread;

namespace {

Thread threadWith(int tid, std::vector<testtrace::Event> events)
{
	Thread thread;
	thread.tid = tid;
	thread.events = std::move(events);
	return thread;
}

// The table is expected on standard output and all messages on standard error, so the tests can
// compare result.out exactly.
ToolResult top(const std::vector<std::string> &args)
{
	return runTool(LUMOTOP_PROGRAM, args);
}

} // namespace

// OHx occurs at 10 and 30 and 6Tc only at 20, so the counts are 2 and 1, and the total of 3 on
// standard error is their sum.
TEST(LumoTop, CountsByCodeMostFrequentFirst)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {event("OHx", 10), event("6Tc", 20), event("OHx", 30)})});
	ToolResult result = top({dir.path()});
	ASSERT_TRUE(result.exited);
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(result.out, "OHx          2\n6Tc          1\n");
	EXPECT_EQ(linesWith(result.err, "processed 3 input events").size(), 1u) << result.err;
}

// Three codes tie at 2 and are expected in byte order: '6', then 'O', then 'V'. VTx reaches its 2
// only by adding one event from each stream. The code starting with 0x7f comes last because its
// count is 1.
TEST(LumoTop, EqualCountsComeInCodeOrderAcrossStreams)
{
	TempDir dir;
	// Interleaved streams: every event is counted once, whatever the stream.
	testtrace::writeTrace(dir.path(), {
		threadWith(1, {event("OB.", 1), event("VTx", 4), event("OB.", 5)}),
		threadWith(2, {event("6Tx", 2), event("VTx", 3), event("6Tx", 6), event("\x7f" "Ab", 7)}),
	});
	ToolResult result = top({dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	// The literal is split after \x7f because 'A' and 'b' are hex digits and would otherwise be
	// taken into the escape.
	EXPECT_EQ(result.out, "6Tx          2\nOB.          2\nVTx          2\n\x7f" "Ab          1\n");
}

// An empty directory is a valid trace with no events and gives status 0, unlike the absent
// directory in UsageAndLoadingFailures.
TEST(LumoTop, DirectoryWithoutStreamsPrintsNothing)
{
	TempDir dir;
	ToolResult result = top({dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(result.out, "");
}

// The two whole OHx records are still printed although the exit status is 1; the cut 6Tc record
// must not appear in the table.
TEST(LumoTop, CutStreamPrintsTheCountsSoFarAndFails)
{
	TempDir dir;
	Thread thread = threadWith(1, {event("OHx", 10), event("OHx", 20), event("6Tc", 30, {1, 2, 3, 4})});
	// The last record loses its last payload byte.
	thread.editStream = [](std::string &bytes) { bytes.pop_back(); };
	testtrace::writeTrace(dir.path(), {thread});
	ToolResult result = top({dir.path()});
	ASSERT_TRUE(result.exited);
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.out, "OHx          2\n");
	EXPECT_EQ(linesWith(result.err, "ends with incomplete event").size(), 1u) << result.err;
	EXPECT_EQ(linesWith(result.err, "lumotop: ERROR: player_step failed").size(), 1u) << result.err;
}

TEST(LumoTop, UsageAndLoadingFailures)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {event("OHx", 10)})});
	const std::string usage = "Usage: lumotop DIR\n\nShow most common events in a trace.\n\n"
				  "  DIR      Directory containing lumo traces (.obs) or single stream.\n\n";
	// A null message means that only the usage text is checked. Even -h is expected to exit with 1
	// and to leave standard output empty.
	struct Case {
		const char *label;
		std::vector<std::string> args;
		const char *message;
		bool printsUsage;
	} cases[] = {
		{"help", {"-h", dir.path()}, nullptr, true},
		{"unknown option", {"-q", dir.path()}, nullptr, true},
		{"missing directory", {}, "lumotop: ERROR: bad usage: missing directory\n", true},
		{"file instead of a directory", {dir / "loom.host/proc.1/thread.1/stream.obs"},
			"lumotop: ERROR: failed to load trace: ", false},
		{"no such directory", {dir / "absent"}, "lumotop: ERROR: failed to load trace: ", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		ToolResult result = top(c.args);
		ASSERT_TRUE(result.exited);
		EXPECT_EQ(result.status, 1);
		EXPECT_EQ(result.out, "");
		if (c.printsUsage) {
			EXPECT_NE(result.err.find(usage), std::string::npos) << result.err;
		}
		if (c.message != nullptr) {
			EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
		}
	}
}
