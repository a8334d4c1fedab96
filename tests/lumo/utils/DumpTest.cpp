// lumodump run as a program over traces of the test writer; with lumotop
// over a trace holding every event of the nine models.

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "emu/Messages.hpp"
#include "emu/Model.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceWriter.hpp"
#include "lumo/utils/ToolRun.hpp"

using testtrace::event;
using testtrace::Event;
using testtrace::fields;
using testtrace::jumboEvent;
using testtrace::le;
using testtrace::Thread;

namespace {

// The stream names as the dump prints them: folders relative to the trace's root. They match the
// writer's default folder for loom "host" and pid 1, so they must change together with the
// defaults of Thread.
const std::string t1 = "loom.host/proc.1/thread.1";
const std::string t2 = "loom.host/proc.1/thread.2";

// Sets only the thread id and the events. The loom and pid keep their defaults, which places
// thread 1 at t1 and thread 2 at t2.
Thread threadWith(int tid, std::vector<Event> events)
{
	Thread thread;
	thread.tid = tid;
	thread.events = std::move(events);
	return thread;
}

// Runs the real program as a separate process, so the tests see its exit status, standard output
// and standard error as a user would.
ToolResult dump(const std::vector<std::string> &args)
{
	return runTool(LUMODUMP_PROGRAM, args);
}

// Builds an expected output line. The clock is right-aligned in ten columns, so clock 10 is
// preceded by eight spaces. With an empty "rest" the two spaces after the stream name remain at
// the end of the line.
std::string line(long long clock, const char *mcv, const std::string &stream, const std::string &rest)
{
	char head[64];
	snprintf(head, sizeof(head), "%10lli  %s  ", clock, mcv);
	return head + stream + "  " + rest;
}

} // namespace

// Mixes events that can be described with ones that cannot. The latter still get a line, ending in
// UNKNOWN, and the valid event at clock 90 shows that decoding continues after them.
TEST(LumoDump, DescribesEveryEvent)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {
		event("6Tc", 10, fields({le<uint32_t>(7), le<uint32_t>(3)})),
		jumboEvent("6Yc", 20, fields({le<uint32_t>(3), {'m', 'a', 'i', 'n', 0}})),
		event("OHC", 30, fields({le<int32_t>(2), le<uint64_t>(0xbeef)})),
		event("OB.", 40),
		// No model 'Z'; no "OZz" in the model 'O'.
		event("Zab", 50),
		event("OZz", 60),
		// Shorter than the signature: the record's bytes only are read.
		event("6Tx", 70, {9, 0}),
		jumboEvent("6Yc", 80, fields({le<uint32_t>(4), {'n', 'o', 'n', 'u', 'l'}})),
		event("6Tx", 90, le<uint32_t>(5)),
	})});
	ToolResult result = dump({dir.path()});
	// The status has a meaning only if the program ended by itself and was not killed by a signal.
	ASSERT_TRUE(result.exited);
	// An event that cannot be described is reported but does not make the dump fail.
	EXPECT_EQ(result.status, 0) << result.err;
	std::vector<std::string> expected = {
		line(10, "6Tc", t1, "creates task 7 with type 3"),
		line(20, "6Yc", t1, "creates task type 3 with label \"main\""),
		line(30, "OHC", t1, "creates a new thread on CPU 2 with tag 0xbeef"),
		line(40, "OB.", t1, "emits a burst event to measure latency"),
		line(50, "Zab", t1, "UNKNOWN"),
		line(60, "OZz", t1, "UNKNOWN"),
		line(70, "6Tx", t1, "UNKNOWN"),
		line(80, "6Yc", t1, "UNKNOWN"),
		line(90, "6Tx", t1, "executes the task 5"),
	};
	EXPECT_EQ(linesOf(result.out), expected);
	// Each entry joins adjacent lines into one string, so the search also checks their order: the
	// innermost reason comes first, followed by the lines of its callers.
	for (const char *message : {
		     "lumodump: ERROR: decode_event: no model registered for Z\n"
		     "lumodump: ERROR: decode_event: failed to decode event Zab\n",
		     "lumodump: ERROR: decode_event: cannot find event definition for OZz\n"
		     "lumodump: ERROR: decode_event: failed to decode event OZz\n",
		     "lumodump: ERROR: describe_event: cannot print argument taskid\n"
		     "lumodump: ERROR: decode_event: cannot print event signature for 6Tx\n"
		     "lumodump: ERROR: decode_event: failed to decode event 6Tx\n",
		     "lumodump: ERROR: describe_event: cannot print argument label\n"
		     "lumodump: ERROR: decode_event: cannot print event signature for 6Yc\n",
	     }) {
		EXPECT_NE(result.err.find(message), std::string::npos) << message << result.err;
	}
}

// With -x the payload is printed as bytes and no description is looked up. That is why the unknown
// model 'Z' and a "6Yc" with one byte of data, too short for its signature, raise no error here.
TEST(LumoDump, HexadecimalPayloads)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {
		event("OB.", 1),
		event("6Tx", 2, le<uint32_t>(1)),
		jumboEvent("6Yc", 3, {0xab}),
		event("Zzz", 4, {0xff, 0x10}),
	})});
	ToolResult result = dump({"-x", dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	std::vector<std::string> expected = {
		line(1, "OB.", t1, ""),
		line(2, "6Tx", t1, ":01:00:00:00"),
		// A jumbo payload starts with its size.
		line(3, "6Yc", t1, ":01:00:00:00:ab"),
		line(4, "Zzz", t1, ":ff:10"),
	};
	EXPECT_EQ(linesOf(result.out), expected);
	EXPECT_EQ(linesWith(result.err, "ERROR").size(), 0u) << result.err;
}

// Both streams have events at clocks 10 and 30, which makes the order of ties visible in the
// output.
TEST(LumoDump, MergesStreamsInClockOrder)
{
	TempDir dir;
	// Equal clocks come in the player's order: trace order at the start,
	// then the stream stepped last stays below an equal one in the heap.
	testtrace::writeTrace(dir.path(), {
		threadWith(1, {event("OHe", 10), event("OHp", 30)}),
		threadWith(2, {event("OHr", 10), event("OHw", 20), event("OHc", 30)}),
	});
	ToolResult result = dump({"-x", dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	// After "OHw" at 20, stream 2 moves on to 30, where stream 1 is already waiting with the same
	// clock, so "OHp" comes out before "OHc".
	std::vector<std::string> expected = {
		line(10, "OHe", t1, ""),
		line(10, "OHr", t2, ""),
		line(20, "OHw", t2, ""),
		line(30, "OHp", t1, ""),
		line(30, "OHc", t2, ""),
	};
	EXPECT_EQ(linesOf(result.out), expected);
}

// The second event goes back from clock 10 to 5. It is still printed, and the fault is reported
// once without changing the exit status.
TEST(LumoDump, BackwardClockIsReportedAndTheDumpGoesOn)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {event("OHe", 10), event("OHp", 5), event("OHr", 20)})});
	ToolResult result = dump({"-x", dir.path()});
	EXPECT_EQ(result.status, 0) << result.err;
	EXPECT_EQ(linesOf(result.out).size(), 3u) << result.out;
	EXPECT_EQ(linesWith(result.err, "ERROR: update_clocks: backwards jump in time 10 -> 5 in stream '" + t1 + "'").size(),
		1u)
		<< result.err;
}

TEST(LumoDump, CutStreamEndsTheDumpWithStatusOne)
{
	TempDir dir;
	Thread thread = threadWith(1, {event("OHe", 10), event("6Tx", 20, le<uint32_t>(1))});
	// Removes the last byte of the "6Tx" payload. The stream header and the first record stay
	// whole, so the fault shows only when the player steps on to the second event.
	thread.editStream = [](std::string &bytes) { bytes.pop_back(); };
	testtrace::writeTrace(dir.path(), {thread});
	ToolResult result = dump({dir.path()});
	ASSERT_TRUE(result.exited);
	EXPECT_EQ(result.status, 1);
	// What was dumped before the fault must still reach the output.
	EXPECT_EQ(linesOf(result.out), std::vector<std::string>{line(10, "OHe", t1, "ends the execution")});
	// The failure is reported at two levels, by the player and then by the program, and each line
	// must appear once.
	EXPECT_EQ(linesWith(result.err, "ERROR: player_step: step_stream() failed").size(), 1u) << result.err;
	EXPECT_EQ(linesWith(result.err, "lumodump: ERROR: player_step failed").size(), 1u) << result.err;
}

TEST(LumoDump, UsageAndLoadingFailures)
{
	TempDir dir;
	testtrace::writeTrace(dir.path(), {threadWith(1, {event("OHe", 10)})});
	// The whole usage text is compared, so a change of its wording in the program must be made
	// here too.
	const std::string usage = "Usage: lumodump [-x] DIR\n\nDumps the events of the trace to the standard output.\n\n"
				  "  DIR      Directory containing lumo traces (.obs) or single stream.\n\n";
	struct Case {
		const char *label;
		std::vector<std::string> args;
		const char *message;
		bool printsUsage;
	} cases[] = {
		{"help", {"-h", dir.path()}, nullptr, true},
		{"unknown option", {"-v", dir.path()}, nullptr, true},
		{"missing directory", {"-x"}, "lumodump: ERROR: bad usage: missing directory\n", true},
		// The usage names a single stream, but a file does not load.
		{"stream file instead of a directory", {dir / (t1 + "/stream.obs")},
			"lumodump: ERROR: failed to load trace: ", false},
	};
	// The cases share three rules: the status is 1, even for -h, nothing goes to the standard
	// output, and the usage goes to the standard error.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		ToolResult result = dump(c.args);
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

// One event of every signature of the nine models, spread over three
// streams, with payloads laid out from the compiled records: the dump
// describes each, and lumotop's counts add up to the events written.
TEST(LumoDumpAndTop, EveryEventOfTheNineModels)
{
	// Registering compiles the signatures and fills the evspec of each model, which the loop below
	// reads, so it must come first.
	lumoemu::model_registry registry;
	ASSERT_EQ(lumoemu::models_register(registry), 0);

	std::vector<Thread> threads = {threadWith(1, {}), threadWith(2, {}), threadWith(3, {})};
	size_t written = 0;
	uint64_t clock = 100;
	// The list of models ends with a null pointer.
	for (size_t m = 0; lumoemu::models[m] != nullptr; m++) {
		for (const lumoemu::evspec &spec : lumoemu::models[m]->evspec->evs) {
			std::vector<uint8_t> data;
			// Arguments are laid end to end in the order of the signature, which is where the
			// compiled offsets expect them.
			for (int a = 0; a < spec.nargs; a++) {
				// A string has size 0 in the compiled record, so its bytes cannot come from the
				// size and are written out with a closing NUL.
				if (spec.args[a].type == lumoemu::EV_STR) {
					for (char ch : std::string("label"))
						data.push_back((uint8_t) ch);
					data.push_back(0);
				} else {
					std::vector<uint8_t> bytes((size_t) spec.args[a].size, 0);
					// Only the lowest byte is set, so argument a holds the little-endian value a +
					// 1 whatever its width. This gives the 1, 2 and 3 looked for in the FPGA line
					// below.
					bytes[0] = (uint8_t) (a + 1);
					data.insert(data.end(), bytes.begin(), bytes.end());
				}
			}
			// For a jumbo event the data starts at the first argument, because the writer puts the
			// 4-byte size in front.
			Event e = spec.is_jumbo ? jumboEvent(spec.mcv, clock, data) : event(spec.mcv, clock, data);
			// Events go to the three streams in turn while the clock is shared. The first stream
			// gets 100, 130, 160 and so on, so each stream ascends and the dump has to merge them.
			threads[written % 3].events.push_back(e);
			written++;
			clock += 10;
		}
	}
	// The sum of the events of the nine models: 18 + 67 + 64 + 16 + 24 + 98 + 2 + 68 + 1. It
	// changes with any event added or removed, as does the table in ModelTest.
	ASSERT_EQ(written, 358u);
	TempDir dir;
	testtrace::writeTrace(dir.path(), threads);

	ToolResult dumped = dump({dir.path()});
	EXPECT_EQ(dumped.status, 0) << dumped.err;
	EXPECT_EQ(linesOf(dumped.out).size(), written);
	EXPECT_EQ(linesWith(dumped.out, "UNKNOWN"), std::vector<std::string>{});
	EXPECT_EQ(linesWith(dumped.err, "ERROR"), std::vector<std::string>{});
	EXPECT_EQ(linesWith(dumped.out, "  Xse  loom.host/proc.1/thread.").size(), 1u);
	EXPECT_EQ(linesWith(dumped.out, "  FPGA task id 1, event id 2, event type 3").size(), 1u);

	ToolResult counted = runTool(LUMOTOP_PROGRAM, {dir.path()});
	EXPECT_EQ(counted.status, 0) << counted.err;
	size_t total = 0;
	for (const std::string &row : linesOf(counted.out)) {
		std::istringstream fields(row);
		std::string code;
		// Stays 0 when a row does not have the expected form, so such a row fails the check below
		// and is shown.
		size_t count = 0;
		fields >> code >> count;
		// Each event code was written once, so its count is 1; the total then shows that no code
		// is missing.
		EXPECT_EQ(count, 1u) << row;
		total += count;
	}
	EXPECT_EQ(total, written);
}
