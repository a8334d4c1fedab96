// A whole trace of three looms, aligned by a clock-offset file and replayed
// in the order worked out by hand; and the two ways such a trace can stop
// short: a stream that ends inside an event, a thread that did not finish.

#include <gtest/gtest.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::event;
using testtrace::Thread;

namespace {

Thread threadOf(const std::string &loom, int pid, int tid, std::vector<testtrace::Cpu> cpus,
	std::vector<testtrace::Event> events)
{
	Thread th;
	th.loom = loom;
	th.pid = pid;
	th.tid = tid;
	th.cpus = std::move(cpus);
	th.events = std::move(events);
	return th;
}

const std::string r1 = "loom.node1.a/proc.10/thread.11";
const std::string r2 = "loom.node1.a/proc.10/thread.12";
const std::string r3 = "loom.node2/proc.30/thread.31";
const std::string r4 = "loom.node2/proc.40/thread.41";
const std::string r5 = "loom.node2/proc.40/thread.42";
const std::string r6 = "loom.node3/proc.7/thread.7";

// Offsets node1 +1000, node2 -500, node3 +250 (250.7 truncated).  Raw
// clocks, with the clocks after the offsets:
//   r1 (11): 0 500 1000   -> 1000 1500 2000
//   r2 (12): 500          -> 1500
//   r3 (31): 2000 2500    -> 1500 2000
//   r4 (41): 1500 2500    -> 1000 2000
//   r5 (42): 3000         -> 2500
//   r6 (7):  750 1250     -> 1000 1500
std::vector<Thread> threeLooms()
{
	return {
		threadOf("node2", 40, 42, {{1, 0}}, {event("E5a", 3000)}),
		threadOf("node2", 40, 41, {{0, 2}}, {event("E4a", 1500), event("E4b", 2500, {1, 2})}),
		threadOf("node2", 30, 31, {}, {event("E3a", 2000), event("E3b", 2500)}),
		threadOf("node1.a", 10, 12, {}, {event("E2a", 500)}),
		threadOf("node1.a", 10, 11, {{0, 5}}, {event("E1a", 0), event("E1b", 500), event("E1c", 1000)}),
		threadOf("node3", 7, 7, {{2, 2}, {0, 1}, {1, 0}}, {event("E6a", 750), event("E6b", 1250)}),
	};
}

class EmuReplay : public ::testing::Test {
protected:
	TempDir _dir;
	std::string _root = _dir / "t";
	std::string _offsets = _dir / "offsets.txt";
	LoadedTrace _loaded;

	void SetUp() override
	{
		testtrace::writeFile(_offsets, "rank hostname offset_mean offset_std\n"
					       "0 node1 1000 0 0\n"
					       "1 node2 -500.9 0 0\n"
					       "2 node3 250.7 0 0\n");
		_loaded.args.clockOffsetFile = _offsets.c_str();
	}

	int load(const std::vector<Thread> &threads)
	{
		testtrace::writeTrace(_root, threads);
		_loaded.args.tracedir = _root.c_str();
		if (trace_load(_loaded.t, _root.c_str()) != 0)
			return -1;
		return system_init(_loaded.sys, _loaded.args, _loaded.t);
	}
};

TEST_F(EmuReplay, ThreeLoomsWithClockOffsets)
{
	MessageCapture capture(_dir.path());
	ASSERT_EQ(load(threeLooms()), 0) << capture.text();
	const lumoemu::system &sys = _loaded.sys;

	std::vector<std::string> looms;
	for (const auto &l : sys.looms)
		looms.push_back(l->name + "#" + std::to_string(l->gindex) + " " + std::to_string(l->clockOffset));
	EXPECT_EQ(looms, (std::vector<std::string>{"node1.a#0 1000", "node2#1 -500", "node3#2 250"}));

	std::vector<std::string> procs;
	for (const proc *p : sys.procs)
		procs.push_back(p->name + "#" + std::to_string(p->gindex));
	EXPECT_EQ(procs, (std::vector<std::string>{"proc.10#0", "proc.30#1", "proc.40#2", "proc.7#3"}));

	std::vector<std::string> threads;
	for (const lumoemu::thread *t : sys.threads)
		threads.push_back(t->name + "#" + std::to_string(t->gindex));
	EXPECT_EQ(threads, (std::vector<std::string>{"thread.11#0", "thread.12#1", "thread.31#2", "thread.41#3",
				   "thread.42#4", "thread.7#5"}));

	std::vector<std::string> cpus;
	for (const cpu *c : sys.cpus)
		cpus.push_back(c->name + "#" + std::to_string(c->gindex) + " i" + std::to_string(c->index));
	EXPECT_EQ(cpus, (std::vector<std::string>{" CPU 0.5#0 i0", "vCPU 0.*#1 i-1", " CPU 1.0#2 i1", " CPU 1.2#3 i0",
				"vCPU 1.*#4 i-1", " CPU 2.0#5 i1", " CPU 2.1#6 i0", " CPU 2.2#7 i2", "vCPU 2.*#8 i-1"}));

	std::vector<std::string> expectedMessages = {"lumoemu: INFO: loaded 6 streams",
		"lumoemu: INFO: sorting looms by name", "lumoemu: INFO: loaded 3 looms, 4 processes, 6 threads and 6 cpus",
		"lumoemu: INFO: generated with liblumo version 1.13.0 commit unknown",
		"lumoemu: INFO: loaded clock offset table from '{dir}/offsets.txt' with 3 entries"};
	EXPECT_EQ(capture.lines(), expectedMessages);

	player &p = _loaded.p;
	ASSERT_EQ(player_init(p, _loaded.t, 0), 0);
	ASSERT_EQ(check_clock_gate(_loaded.t), 0);

	// Worked out from the heap rules, positions [1, 2, ...]:
	// insertion r1 1000, r2 1500, r3 1500, r4 1000 (swaps above r2), r5 2500,
	// r6 1000 (swaps above r3): [r1 r4 r6 r2 r5 r3].
	//  1. pop r1; r3 to the root, r4 is lower: [r4 r3 r6 r2 r5]
	//  2. r1 1500 under r6; pop r4; r1 to the root, r6 lower: [r6 r3 r1 r2 r5]
	//  3. r4 2000 under r1; pop r6; r4 to the root, swaps with r3, then r2:
	//     [r3 r2 r1 r4 r5]
	//  4. r6 1500 under r1; pop r3; r6 to the root stays: [r6 r2 r1 r4 r5]
	//  5. r3 2000 under r1; pop r6; r3 to the root, swaps with r2:
	//     [r2 r3 r1 r4 r5]
	//  6. r6 ended; pop r2; r5 to the root, r3 2000 then r1 1500 lower:
	//     [r1 r3 r5 r4]
	//  7. r2 ended; pop r1; r4 to the root stays: [r4 r3 r5]
	//  8. r1 2000 under r3; pop r4; r1 to the root stays: [r1 r3 r5]
	//  9. r4 ended; pop r1; r5 to the root, r3 lower: [r3 r5]
	// 10. r1 ended; pop r3.  11. r3 ended; pop r5.
	std::vector<Played> expected = {{r1, "E1a", 1000}, {r4, "E4a", 1000}, {r6, "E6a", 1000}, {r3, "E3a", 1500},
		{r6, "E6b", 1500}, {r2, "E2a", 1500}, {r1, "E1b", 1500}, {r4, "E4b", 2000}, {r1, "E1c", 2000},
		{r3, "E3b", 2000}, {r5, "E5a", 2500}};
	std::vector<Played> played;
	std::vector<int64_t> dclocks;
	int result;
	while ((result = player_step(p)) == 0) {
		played.push_back({p.previous->relpath, p.ev.mcv, p.ev.sclock});
		dclocks.push_back(p.ev.dclock);
		EXPECT_EQ(p.ev.sclock, p.ev.rclock + p.previous->clockOffset);
		EXPECT_EQ(system_get_lpt(*p.previous)->s, p.previous);
	}
	EXPECT_EQ(result, 1);
	EXPECT_EQ(played, expected);
	EXPECT_EQ(dclocks, (std::vector<int64_t>{0, 0, 0, 500, 500, 500, 500, 1000, 1000, 1000, 1500}));
	EXPECT_EQ(p.nprocessed, 11);
}

// The last event of r1 is cut inside its payload: the replay stops there,
// after every earlier event, and the file is never read past its end.
TEST_F(EmuReplay, StreamEndingInsideAnEvent)
{
	std::vector<Thread> threads = threeLooms();
	threads[4].events.back().payload = {1, 2, 3, 4};
	threads[4].editStream = [](std::string &bytes) { bytes.resize(bytes.size() - 2); };
	MessageCapture capture(_dir.path());
	ASSERT_EQ(load(threads), 0) << capture.text();
	capture.clear();
	player &p = _loaded.p;
	ASSERT_EQ(player_init(p, _loaded.t, 0), 0);
	int result;
	int events = 0;
	while ((result = player_step(p)) == 0)
		events++;
	EXPECT_EQ(result, -1);
	// Everything up to r1's second event; r1 is stepped right after it.
	EXPECT_EQ(events, 7);
	std::vector<std::string> expected = {"lumoemu: ERROR: stream_step: stream '" + r1 + "' ends with incomplete event",
		"lumoemu: ERROR: step_stream: cannot step stream '" + r1 + "'",
		"lumoemu: ERROR: player_step: step_stream() failed"};
	EXPECT_EQ(capture.lines(), expected);
}

TEST_F(EmuReplay, ThreadThatDidNotFinish)
{
	std::vector<Thread> threads = threeLooms();
	threads[1].finished = false;
	MessageCapture capture(_dir.path());
	EXPECT_EQ(load(threads), -1);
	std::vector<std::string> expected = {"lumoemu: ERROR: thread_load_metadata: missing lumo.finished: " + r4,
		"lumoemu: ERROR: create_thread: thread_load_metadata failed: " + r4,
		"lumoemu: ERROR: create_system: create_thread failed", "lumoemu: ERROR: system_init: create system failed"};
	EXPECT_EQ(capture.lines("ERROR"), expected);
}

} // namespace
