// lumosort run as a program: sort mode against the stream bytes expected,
// check mode, the look-back limit and the refusals.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "emu/Messages.hpp"
#include "emu/Player.hpp"
#include "emu/Trace.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceWriter.hpp"
#include "lumo/utils/ToolRun.hpp"

using testtrace::event;
using testtrace::Event;
using testtrace::Thread;

namespace {

const char *const streamPath = "loom.host/proc.1/thread.1/stream.obs";
const char *const streamName = "loom.host/proc.1/thread.1";

Thread threadWith(int tid, std::vector<Event> events)
{
	Thread thread;
	thread.tid = tid;
	thread.events = std::move(events);
	return thread;
}

std::string readFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

ToolResult sortTool(const std::vector<std::string> &args, bool debug = false)
{
	ToolEnvironment environment = {{"LUMO_DEBUG", debug ? "1" : ""}};
	return runTool(LUMOSORT_PROGRAM, args, environment);
}

// Replays the trace with the emulator's player in ordered mode, which fails
// on any backward clock: 0 when every stream passes.
int replayOrdered(const std::string &dir)
{
	lumoemu::set_message_sink([](const char *, size_t, void *) {}, nullptr);
	lumoemu::trace t;
	int status = lumoemu::trace_load(t, dir.c_str());
	lumoemu::player p;
	if (status == 0)
		status = lumoemu::player_init(p, t, 0);
	while (status == 0)
		status = lumoemu::player_step(p);
	lumoemu::set_message_sink(nullptr, nullptr);
	return status == 1 ? 0 : -1;
}

// Events named by their clock: "e<clock>" stands for any event ("6Tx"),
// markers are written as they are.
Event ev(uint64_t clock)
{
	return event("6Tx", clock, testtrace::le<uint32_t>((uint32_t) clock));
}
Event open_(uint64_t clock)
{
	return event("OU[", clock);
}
Event close_(uint64_t clock)
{
	return event("OU]", clock);
}

struct SortCase {
	const char *label;
	std::vector<Event> before;
	std::vector<Event> after;
	// Expected in the debug lines.
	const char *debugLine;
};

class LumoSortRegion : public ::testing::TestWithParam<SortCase> {};

} // namespace

TEST_P(LumoSortRegion, RewritesTheStreamSorted)
{
	const SortCase &c = GetParam();
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, c.before)});
	ToolResult result = sortTool({dir.path()}, true);
	ASSERT_TRUE(result.exited) << result.err;
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(readFile(dir / streamPath), testtrace::streamBytes(c.after));
	EXPECT_EQ(linesWith(result.err, c.debugLine).size(), 1u) << result.err;
	EXPECT_EQ(linesWith(result.err, "lumosort: DEBUG: sort_stream: sorting stream loom.host/proc.1/thread.1").size(),
		1u);

	ToolResult check = sortTool({"-c", dir.path()});
	EXPECT_EQ(check.status, 0) << check.err;
	EXPECT_EQ(linesWith(check.err, "lumosort: INFO: all streams sorted").size(), 1u) << check.err;
	EXPECT_EQ(replayOrdered(dir.path()), 0);
}

INSTANTIATE_TEST_SUITE_P(Regions, LumoSortRegion,
	::testing::Values(
		// Already in order: the same bytes, nothing misplaced.
		SortCase{"ordered", {ev(1), open_(2), ev(3), ev(4), close_(5), ev(6)},
			{ev(1), open_(2), ev(3), ev(4), close_(5), ev(6)}, "rebuilt ring with 0 / 3 misplaced events"},
		// The sort starts at the newest event below the region's smallest
		// clock and carries later events before the region along.
		SortCase{"destination inside the ring", {ev(1), ev(2), ev(10), open_(11), ev(3), ev(12), close_(13)},
			{ev(1), ev(2), ev(3), ev(10), open_(11), ev(12), close_(13)}, "found suitable position 5 events backwards"},
		// Older than every event so far, the ring not wrapped: from the
		// stream's first event.
		SortCase{"older than the whole ring", {ev(10), ev(20), open_(30), ev(5), ev(6), close_(40)},
			{ev(5), ev(6), ev(10), ev(20), open_(30), close_(40)}, "starting of ring with nback=5"},
		// Equal clocks keep their order in the file.
		SortCase{"equal clocks", {ev(1), open_(2), event("6Tp", 5), ev(4), event("6Te", 5), close_(6)},
			{ev(1), open_(2), ev(4), event("6Tp", 5), event("6Te", 5), close_(6)}, "sorted 4 events"},
		// The second region's sort reaches back into the bytes the first one
		// rewrote: the sorter must read them as written.
		SortCase{"second sort over the first",
			{ev(1), open_(2), ev(10), ev(5), close_(11), ev(12), open_(13), ev(4), close_(14)},
			{ev(1), open_(2), ev(4), ev(5), ev(10), close_(11), ev(12), open_(13), close_(14)},
			"found suitable position 7 events backwards"},
		// Jumbo events and payloads of several sizes move whole.
		SortCase{"records of every size",
			{event("OB.", 1), open_(2), testtrace::jumboEvent("6Yc", 9, std::vector<uint8_t>(21, 7)),
				event("OHx", 3, std::vector<uint8_t>(16, 1)), event("6Tc", 4, std::vector<uint8_t>(8, 2)),
				close_(10)},
			{event("OB.", 1), open_(2), event("OHx", 3, std::vector<uint8_t>(16, 1)),
				event("6Tc", 4, std::vector<uint8_t>(8, 2)),
				testtrace::jumboEvent("6Yc", 9, std::vector<uint8_t>(21, 7)), close_(10)},
			// Slots count as misplaced by position: the first record moved
			// into the jumbo one's place keeps its slot.
			"rebuilt ring with 2 / 4 misplaced events"}),
	[](const ::testing::TestParamInfo<SortCase> &info) {
		std::string name = info.param.label;
		for (char &ch : name) {
			if (!isalnum((unsigned char) ch))
				ch = '_';
		}
		return name;
	});

// One sorted region, its stream file written out by hand from the format:
// "lumo", version 1, then records of flags, model, category, value, the
// 64-bit clock and the payload, all little-endian.
TEST(LumoSort, GoldenStreamFile)
{
	// clang-format off
	const unsigned char golden[] = {
		'l', 'u', 'm', 'o', 1, 0, 0, 0,
		0x00, 'O', 'U', '[', 0x01, 0, 0, 0, 0, 0, 0, 0,              // OU[ at 1
		0x03, '6', 'T', 'x', 0x02, 0, 0, 0, 0, 0, 0, 0, 0xaa, 0, 0, 0, // 6Tx at 2, task 0xaa
		0x00, 'O', 'B', '.', 0x03, 0x01, 0, 0, 0, 0, 0, 0,           // OB. at 259
		0x00, 'O', 'U', ']', 0x04, 0x01, 0, 0, 0, 0, 0, 0,           // OU] at 260
	};
	// clang-format on
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {open_(1), event("OB.", 259),
							     event("6Tx", 2, testtrace::le<uint32_t>(0xaa)), close_(260)})});
	ToolResult result = sortTool({dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(readFile(dir / streamPath), std::string((const char *) golden, sizeof(golden)));
}

TEST(LumoSort, LookBackTooShortFailsWithTheHint)
{
	TempDir dir;
	// The first stream is sorted before the second fails; the second keeps
	// its bytes.
	std::vector<Event> first = {ev(1), open_(2), ev(4), ev(3), close_(5)};
	std::vector<Event> second = {ev(1), ev(2), ev(3), open_(4), ev(9), ev(8), ev(7), ev(0), close_(10)};
	testtrace::writeTrace(dir.path(), {threadWith(1, first), threadWith(2, second)});

	for (const char *size : {"4", "1"}) {
		SCOPED_TRACE(size);
		ToolResult result = sortTool({"-n", size, dir.path()});
		ASSERT_TRUE(result.exited) << result.err;
		EXPECT_EQ(result.status, 1);
		EXPECT_EQ(readFile(dir / "loom.host/proc.1/thread.2/stream.obs"), testtrace::streamBytes(second));
		EXPECT_EQ(linesWith(result.err, "ERROR: sort_region: consider increasing the look back size with -n").size(), 1u)
			<< result.err;
		EXPECT_EQ(linesWith(result.err, "ERROR: sort stream loom.host/proc.1/thread.").size(), 1u) << result.err;
	}
	// With 4 the first stream's region fits (3 positions back); with 1
	// nothing fits, so the first stream fails and the second is never reached.
	ToolResult result = sortTool({"-n", "4", dir.path()});
	EXPECT_EQ(linesWith(result.err, "sort stream loom.host/proc.1/thread.2 failed").size(), 1u) << result.err;
	EXPECT_EQ(readFile(dir / "loom.host/proc.1/thread.1/stream.obs"),
		testtrace::streamBytes({ev(1), open_(2), ev(3), ev(4), close_(5)}));
	EXPECT_EQ(linesWith(sortTool({"-n", "1", dir.path()}).err, "sort stream loom.host/proc.1/thread.1 failed").size(),
		1u);
}

TEST(LumoSort, EmptyRegionsAreCountedAndLeftAlone)
{
	TempDir dir;
	std::vector<Event> events = {ev(1), open_(2), close_(3), ev(4), open_(5), close_(6), open_(7), ev(9), ev(8)};
	testtrace::writeTrace(dir.path(), {threadWith(1, events)});
	ToolResult result = sortTool({dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(linesWith(result.err, std::string("lumosort: WARN: stream ") + streamName + " contains 2 empty sort regions")
			  .size(),
		1u)
		<< result.err;
	// The region still open at the end stays as it was.
	EXPECT_EQ(readFile(dir / streamPath), testtrace::streamBytes(events));
}

TEST(LumoSort, CheckModeReportsEveryBackwardClock)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {
		threadWith(1, {ev(1), ev(2), ev(3)}),
		// One decrease outside a region and one inside.
		threadWith(2, {ev(5), ev(4), open_(6), ev(8), ev(7), close_(9)}),
	});
	ToolResult result = sortTool({"-c", dir.path()});
	ASSERT_TRUE(result.exited);
	EXPECT_EQ(result.status, 1);
	std::vector<std::string> expected = {
		"lumosort: ERROR: check_stream: backwards jump in time 5 -> 4 for stream loom.host/proc.1/thread.2",
		"lumosort: ERROR: check_stream: backwards jump in time 8 -> 7 for stream loom.host/proc.1/thread.2",
		"lumosort: INFO: stream loom.host/proc.1/thread.2 is not sorted",
		"lumosort: INFO: streams NOT sorted",
	};
	std::vector<std::string> lines = linesOf(result.err);
	ASSERT_GE(lines.size(), expected.size()) << result.err;
	EXPECT_EQ(std::vector<std::string>(lines.end() - (long) expected.size(), lines.end()), expected) << result.err;
}

TEST(LumoSort, CheckModeReportsACutStream)
{
	TempDir dir;
	Thread thread = threadWith(1, {ev(1), ev(2)});
	thread.editStream = [](std::string &bytes) { bytes.resize(bytes.size() - 3); };
	testtrace::writeTrace(dir.path(), {thread});
	ToolResult result = sortTool({"-c", dir.path()});
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(linesWith(result.err, "ERROR: check_stream: stream_step failed").size(), 1u) << result.err;
	EXPECT_EQ(linesWith(result.err, "INFO: streams NOT sorted").size(), 1u) << result.err;

	// Sorting the same stream stops at the cut with the reader's messages.
	ToolResult sorted = sortTool({dir.path()});
	EXPECT_EQ(sorted.status, 1);
	EXPECT_EQ(linesWith(sorted.err, "ends with incomplete event").size(), 1u) << sorted.err;
	EXPECT_EQ(linesWith(sorted.err, "ERROR: sort_stream: stream_step failed").size(), 1u) << sorted.err;
	EXPECT_EQ(linesWith(sorted.err, "ERROR: sort stream loom.host/proc.1/thread.1 failed").size(), 1u) << sorted.err;
}

TEST(LumoSort, TraceWithoutStreams)
{
	TempDir dir;
	ToolResult sorted = sortTool({dir.path()});
	EXPECT_EQ(sorted.status, 0) << sorted.err;
	EXPECT_EQ(sorted.err, "lumosort: INFO: loaded 0 streams\n");
	EXPECT_EQ(sorted.out, "");
	ToolResult checked = sortTool({"-c", dir.path()});
	EXPECT_EQ(checked.status, 0) << checked.err;
	EXPECT_EQ(linesWith(checked.err, "lumosort: INFO: all streams sorted").size(), 1u) << checked.err;
}

// A stream file that is a link to a file elsewhere is loaded (the loader
// follows links), but never written through.
TEST(LumoSort, LinkedStreamFileIsNotWrittenThrough)
{
	TempDir dir;
	TempDir outside;
	std::vector<Event> events = {ev(1), open_(2), ev(4), ev(3), close_(5)};
	testtrace::writeTrace(dir.path(), {threadWith(1, events)});
	std::string target = outside / "elsewhere.obs";
	ASSERT_EQ(rename((dir / streamPath).c_str(), target.c_str()), 0);
	ASSERT_EQ(symlink(target.c_str(), (dir / streamPath).c_str()), 0);

	ToolResult result = sortTool({dir.path()});
	EXPECT_TRUE(result.aborted) << result.err;
	EXPECT_EQ(linesWith(result.err, "FATAL: sort_stream: open " + dir.path() + "/" + streamPath + " failed:").size(), 1u)
		<< result.err;
	EXPECT_EQ(readFile(target), testtrace::streamBytes(events));
}

TEST(LumoSort, UsageAndLoadingFailures)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {ev(1)})});
	const std::string usageStart = "Usage: lumosort [-c] tracedir\n\nSorts the events in each stream of the trace given in\n";
	const std::string defaultSize = "              Default: 1000000\n";
	struct Case {
		const char *label;
		std::vector<std::string> args;
		const char *message;
		bool printsUsage;
	} cases[] = {
		{"help", {"-h", dir.path()}, nullptr, true},
		{"missing tracedir", {}, "lumosort: ERROR: missing tracedir\n", true},
		{"missing tracedir in check mode", {"-c"}, "lumosort: ERROR: missing tracedir\n", true},
		{"look-back of 0", {"-n", "0", dir.path()}, "invalid look back size: 0", true},
		{"negative look-back", {"-n", "-3", dir.path()}, "invalid look back size: -3", true},
		{"look-back not a number", {"-n", "many", dir.path()}, "invalid look back size: many", true},
		{"look-back with trailing text", {"-n", "5x", dir.path()}, "invalid look back size: 5x", true},
		{"missing look-back", {"-n"}, nullptr, true},
		{"file instead of a directory", {dir / streamPath}, "lumosort: ERROR: failed to load trace: ", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		ToolResult result = sortTool(c.args);
		ASSERT_TRUE(result.exited);
		EXPECT_EQ(result.status, 1);
		if (c.printsUsage) {
			EXPECT_NE(result.err.find(usageStart), std::string::npos) << result.err;
			EXPECT_NE(result.err.find(defaultSize), std::string::npos) << result.err;
		}
		if (c.message != nullptr) {
			EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
		}
	}
	// The usage shows the look-back size given before it.
	ToolResult result = sortTool({"-n", "42", "-h"});
	EXPECT_NE(result.err.find("total of 42 events are looked back"), std::string::npos) << result.err;
}

// Records of a stream file, in file order.
static std::vector<std::string> recordsOf(const std::string &bytes)
{
	std::vector<std::string> records;
	size_t at = 8;
	while (at < bytes.size()) {
		uint8_t flags = (uint8_t) bytes[at];
		size_t size = 12;
		if (flags & 0x10) {
			uint32_t data;
			memcpy(&data, bytes.data() + at + 12, sizeof(data));
			size = 16 + data;
		} else if ((flags & 0x0f) != 0) {
			size = 13 + (flags & 0x0f);
		}
		records.push_back(bytes.substr(at, size));
		at += size;
	}
	return records;
}

// Many regions of shuffled core events in several streams: after the sort
// every stream holds the same records, in clock order, and the emulator's
// player replays the trace in ordered mode.
TEST(LumoSort, ShuffledRegionsInManyStreams)
{
	TempDir dir;
	std::vector<Thread> threads;
	uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1103515245u + 12345u;
		return seed >> 16;
	};
	for (int tid = 1; tid <= 3; tid++) {
		std::vector<Event> events;
		uint64_t clock = 1000;
		for (int region = 0; region < 40; region++) {
			events.push_back(ev(clock++));
			events.push_back(open_(clock++));
			std::vector<Event> inside;
			int length = 1 + (int) (next() % 30);
			for (int k = 0; k < length; k++)
				inside.push_back(ev(clock + (uint64_t) (next() % 50)));
			clock += 50;
			events.insert(events.end(), inside.begin(), inside.end());
			events.push_back(close_(clock++));
		}
		threads.push_back(threadWith(tid, events));
	}
	testtrace::writeTrace(dir.path(), threads);
	ASSERT_NE(replayOrdered(dir.path()), 0);

	ToolResult result = sortTool({"-n", "100", dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	for (const Thread &thread : threads) {
		SCOPED_TRACE(thread.tid);
		std::vector<std::string> before = recordsOf(testtrace::streamBytes(thread.events));
		std::vector<std::string> after = recordsOf(readFile(dir / (testtrace::threadFolder(thread) + "/stream.obs")));
		std::vector<std::string> sortedBefore = before;
		std::vector<std::string> sortedAfter = after;
		std::sort(sortedBefore.begin(), sortedBefore.end());
		std::sort(sortedAfter.begin(), sortedAfter.end());
		EXPECT_EQ(sortedAfter, sortedBefore);
	}
	ToolResult check = sortTool({"-c", dir.path()});
	EXPECT_EQ(check.status, 0) << check.err;
	EXPECT_EQ(replayOrdered(dir.path()), 0);
}

// A runtime trace whose unordered region holds task events written out of
// clock order (as device events converted to the trace clock are): lumoemu
// refuses it as it stands and replays it, models and all, once sorted.
TEST(LumoSort, SortedRuntimeTraceReplaysInLumoemu)
{
	TempDir dir;
	auto task = [](const char *mcv, uint64_t clock, uint32_t id) { return event(mcv, clock, testtrace::le<uint32_t>(id)); };
	std::vector<uint8_t> type = testtrace::le<uint32_t>(1);
	for (char c : std::string("device"))
		type.push_back((uint8_t) c);
	type.push_back(0);
	Thread thread = threadWith(1, {
		event("OHx", 100, testtrace::fields({testtrace::le<int32_t>(0), testtrace::le<int32_t>(-1), testtrace::le<uint64_t>(0)})),
		testtrace::jumboEvent("6Yc", 110, type),
		event("6Tc", 120, testtrace::fields({testtrace::le<uint32_t>(5), testtrace::le<uint32_t>(1)})),
		event("6W[", 130),
		open_(140),
		task("6Te", 170, 5),
		task("6Tx", 150, 5),
		close_(180),
		event("6W]", 190),
		event("OHe", 200),
	});
	thread.cpus = {{0, 0}};
	thread.require = {{"kordo", "1.1.0"}};
	testtrace::writeTrace(dir.path(), {thread});
	ToolEnvironment environment = {{"LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR}};

	ToolResult before = runTool(LUMOEMU_PROGRAM, {"-l", dir.path()}, environment);
	// The task ends before it began.
	EXPECT_NE(before.status, 0) << before.err;
	EXPECT_NE(before.err.find("task_end: cannot find body with id 1 in task 5"), std::string::npos) << before.err;
	ToolResult sorted = sortTool({dir.path()});
	ASSERT_EQ(sorted.status, 0) << sorted.err;
	ToolResult after = runTool(LUMOEMU_PROGRAM, {"-l", dir.path()}, environment);
	EXPECT_EQ(after.status, 0) << after.err;
	EXPECT_NE(after.err.find("emulation finished ok"), std::string::npos) << after.err;
}
