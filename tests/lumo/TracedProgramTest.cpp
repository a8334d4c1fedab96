// The C traced program (traced_program.c) with eight workers writes a trace
// that the independent reader parses back event for event.

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

#include "lumo/support/Child.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceReader.hpp"

namespace {

// Runs the traced program in a child process, reads the trace it leaves and compares each stream
// with a sequence computed here. le and concat build payload bytes, workerSequence lists what one
// worker should have emitted, and expectSequence walks a stream against such a list while stepping
// over flush pairs. A stream whose demo metadata has a role is held to a single event; the others
// are matched through their worker number. Both constants must agree with what the program emits.
constexpr uint32_t workers = 8;
constexpr uint32_t eventsPerWorker = 300000;

struct Expected {
	std::string mcv;
	std::vector<uint8_t> payload;
	bool jumbo = false;
};

// Least significant byte first whatever the host's order: le(258, 4) gives 2, 1, 0, 0. The width
// must not exceed 8, since a 64-bit value cannot be shifted by 64 or more.
std::vector<uint8_t> le(uint64_t value, size_t width)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i < width; i++)
		bytes.push_back((uint8_t) (value >> (8 * i)));
	return bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// The sequence traced_program.c emits on worker w.
std::vector<Expected> workerSequence(uint32_t w)
{
	std::vector<Expected> sequence;
	for (uint32_t seq = 0; seq < eventsPerWorker; seq++) {
		// Worker 2 at seq 13 gives "Dc3": the letter follows the worker, the digit cycles with
		// seq.
		std::string mcv = {'D', (char) ('a' + w), (char) ('0' + seq % 10)};
		sequence.push_back({mcv, concat(le(w, 4), le(seq, 4))});
		// True for 300 values of seq (0, 1000, 2000 and so on), so a full list holds 300000 + 3 *
		// 300 = 300900 events.
		if (seq % 1000 == 0) {
			std::vector<uint8_t> mark = concat(le(seq + 1, 8), le(1, 4));
			sequence.push_back({"OM[", mark});
			sequence.push_back({"DJ*", std::vector<uint8_t>(seq % 50, (uint8_t) w), true});
			sequence.push_back({"OM]", mark});
		}
	}
	return sequence;
}

// Checks a stream against its expected sequence; "OF[" / "OF]" pairs may
// appear between any two events (where buffers were written).
void expectSequence(const trace::Stream &stream, const std::vector<Expected> &expected)
{
	// Counts matched events only, while i also counts flush events. A failed ASSERT returns from
	// this function alone, so the caller goes on to the next stream.
	size_t next = 0;
	size_t flushes = 0;
	for (size_t i = 0; i < stream.events.size(); i++) {
		const trace::Event &event = stream.events[i];
		if (i > 0) {
			ASSERT_LE(stream.events[i - 1].clock, event.clock) << stream.relativeDir << " event " << i;
		}
		if (event.mcv == "OF[") {
			ASSERT_LT(i + 1, stream.events.size());
			ASSERT_EQ(stream.events[i + 1].mcv, "OF]") << stream.relativeDir << " event " << i;
			flushes++;
			continue;
		}
		if (event.mcv == "OF]") {
			ASSERT_EQ(stream.events[i - 1].mcv, "OF[");
			continue;
		}
		// Surplus events stop here, before the index can pass the end of the list; missing ones
		// show up after the loop.
		ASSERT_LT(next, expected.size()) << stream.relativeDir;
		const Expected &want = expected[next++];
		ASSERT_EQ(event.mcv, want.mcv) << stream.relativeDir << " event " << i;
		ASSERT_EQ(event.jumbo, want.jumbo) << stream.relativeDir << " event " << i;
		ASSERT_EQ(event.payload, want.payload) << stream.relativeDir << " event " << i;
	}
	EXPECT_EQ(next, expected.size()) << stream.relativeDir;
	// The one-event list is exempt, as so short a stream need not fill a buffer.
	if (expected.size() > 1000) {
		EXPECT_GE(flushes, 2u) << stream.relativeDir << ": the buffer should have filled";
	}
}

TEST(LumoTracedProgram, EveryStreamReadsBackEventForEvent)
{
	TempDir dir;
	ChildResult result = runInChild([] {
		execl(LUMO_TRACED_PROGRAM, LUMO_TRACED_PROGRAM, (char *) nullptr);
		// Reached only if execl fails; _exit then ends the child without running the exit handlers
		// inherited from the test process.
		_exit(127);
	}, dir.path(), {{"LUMO_TRACEDIR", "trace"}});
	ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
	EXPECT_EQ(result.err, "");

	std::vector<trace::Stream> streams = trace::readTrace(dir / "trace");
	ASSERT_EQ(streams.size(), workers + 1);

	std::set<uint32_t> seenWorkers;
	std::set<int64_t> tids;
	int64_t pid = -1;
	for (const trace::Stream &stream : streams) {
		const auto &metadata = stream.metadata;
		const auto &lumo = metadata["lumo"];
		EXPECT_EQ(metadata["version"], 3);
		EXPECT_EQ(lumo["part"], "thread");
		EXPECT_EQ(lumo["loom"], "cprog");
		EXPECT_EQ(lumo["app_id"], 1);
		EXPECT_EQ(lumo["finished"], 1);
		EXPECT_EQ(lumo["lib"]["version"], "1.13.0");
		EXPECT_EQ(lumo["require"]["lumo"], "1.1.0");
		// The first stream supplies the pid that all later ones must share.
		if (pid < 0)
			pid = lumo["pid"].get<int64_t>();
		EXPECT_EQ(lumo["pid"], pid);
		int64_t tid = lumo["tid"].get<int64_t>();
		EXPECT_TRUE(tids.insert(tid).second) << "tid " << tid << " twice";
		EXPECT_EQ(stream.relativeDir, "loom.cprog/proc." + std::to_string(pid) + "/thread." + std::to_string(tid));

		if (metadata["demo"].contains("role")) {
			// On Linux a process's main thread has a tid equal to the pid.
			EXPECT_EQ(tid, pid);
			EXPECT_EQ(lumo["rank"], 0);
			EXPECT_EQ(lumo["nranks"], 1);
			ASSERT_EQ(lumo["loom_cpus"].size(), workers);
			for (uint32_t cpu = 0; cpu < workers; cpu++) {
				EXPECT_EQ(lumo["loom_cpus"][cpu]["index"], cpu);
				EXPECT_EQ(lumo["loom_cpus"][cpu]["phyid"], cpu);
			}
			expectSequence(stream, {{"Dz!", concat(le(workers, 4), le(0, 4))}});
			continue;
		}
		uint32_t w = metadata["demo"]["worker"].get<uint32_t>();
		EXPECT_TRUE(seenWorkers.insert(w).second);
		EXPECT_EQ(lumo["require"]["demo"], "1.0.0");
		EXPECT_EQ(lumo["mark"]["1"]["title"], "Chunk");
		EXPECT_EQ(lumo["mark"]["1"]["chan_type"], "stack");
		EXPECT_FALSE(lumo.contains("rank"));
		EXPECT_FALSE(lumo.contains("loom_cpus"));
		expectSequence(stream, workerSequence(w));
	}
	// With nine streams and no worker seen twice, eight workers leave exactly one stream with a
	// role.
	EXPECT_EQ(seenWorkers.size(), workers);
}

} // namespace
