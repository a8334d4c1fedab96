// The clock-ordered player: the tie order of equal clocks, worked out by
// hand from the heap rules, the clock gate and backward jumps between
// streams.

#include <gtest/gtest.h>
#include <memory>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::event;

namespace {

// Streams named by their relative path with events at the given clocks.
class ClockTrace {
	std::vector<std::unique_ptr<std::string>> _bytes;

public:
	trace t;

	stream &add(const std::string &relpath, const std::vector<uint64_t> &clocks)
	{
		std::vector<testtrace::Event> events;
		for (size_t i = 0; i < clocks.size(); i++)
			events.push_back(event("Ev.", clocks[i], {(uint8_t) i, 0}));
		_bytes.push_back(std::make_unique<std::string>(testtrace::streamBytes(events)));
		auto s = std::make_unique<stream>();
		s->relpath = relpath;
		s->obspath = relpath + "/stream.obs";
		const std::string &bytes = *_bytes.back();
		EXPECT_EQ(stream_load_buffer(*s, reinterpret_cast<const uint8_t *>(bytes.data()), (int64_t) bytes.size()),
			0);
		t.streams.push_back(std::move(s));
		return *t.streams.back();
	}
};

// (stream, clock) of every event replayed.
std::vector<std::pair<std::string, int64_t>> replay(player &p)
{
	std::vector<std::pair<std::string, int64_t>> order;
	int result;
	while ((result = player_step(p)) == 0)
		order.push_back({p.previous->relpath, p.ev.sclock});
	EXPECT_EQ(result, 1);
	return order;
}

// Heap positions as [1, 2, ...]; position k's children are 2k and 2k + 1.
//
// A, B, C, D enter at clock 10 in path order: [A B C D], no swap.
//  1. pop A: D moves to the root, equal to both children: [D B C].
//  2. A comes back at 10 in position 4 under B, no swap: [D B C A];
//     pop D: A moves to the root and stays: [A B C].
//  3. D has ended; pop A: C moves to the root, B is not lower: [C B].
//  4. A has ended; pop C: [B].  5. pop B.
TEST(EmuPlayerTies, EqualClocksWithoutSifts)
{
	MessageCapture capture;
	ClockTrace traced;
	traced.add("A", {10, 10});
	traced.add("B", {10});
	traced.add("C", {10});
	traced.add("D", {10});
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	std::vector<std::pair<std::string, int64_t>> expected = {
		{"A", 10}, {"D", 10}, {"A", 10}, {"C", 10}, {"B", 10}};
	EXPECT_EQ(replay(p), expected);
	EXPECT_EQ(capture.text(), "");
}

// A: 5 7, B: 3 7, C: 7, D: 7 9, E: 1 7 (path order A..E).
// Insertion: A5; B3 swaps above A; C7 under B; D7 under A; E1 under A swaps
// twice to the root: [E1 B3 C7 D7 A5].
//  1. pop E1: A5 to the root, B3 is lower and swaps; under it D7 is not:
//     [B3 A5 C7 D7] -> E1.
//  2. E7 goes to position 5 under A5: [B3 A5 C7 D7 E7]; pop B3: E7 to the
//     root, A5 swaps up, D7 is not lower than E7: [A5 E7 C7 D7] -> B3.
//  3. B7 to position 5 under E7, no swap; pop A5: B7 to the root, no child
//     is lower: [B7 E7 C7 D7] -> A5.
//  4. A7 to position 5, no swap; pop B7: A7 to the root: [A7 E7 C7 D7] -> B7.
//  5. B has ended; pop A7: D7 to the root: [D7 E7 C7] -> A7.
//  6. A has ended; pop D7: C7 to the root: [C7 E7] -> D7.
//  7. D9 to position 3, no swap; pop C7: D9 to the root, E7 swaps up:
//     [E7 D9] -> C7.
//  8. C has ended; pop E7 -> E7.  9. pop D9.
TEST(EmuPlayerTies, EqualClocksAfterSifts)
{
	MessageCapture capture;
	ClockTrace traced;
	traced.add("A", {5, 7});
	traced.add("B", {3, 7});
	traced.add("C", {7});
	traced.add("D", {7, 9});
	traced.add("E", {1, 7});
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	std::vector<std::pair<std::string, int64_t>> expected = {
		{"E", 1}, {"B", 3}, {"A", 5}, {"B", 7}, {"A", 7}, {"D", 7}, {"C", 7}, {"E", 7}, {"D", 9}};
	EXPECT_EQ(replay(p), expected);
	EXPECT_EQ(p.nprocessed, 9);
	EXPECT_EQ(capture.text(), "");
}

TEST(EmuPlayerTies, HeapOperationsAlone)
{
	// The right child replaces the left one only when strictly lower.
	ClockTrace traced;
	stream &a = traced.add("a", {1});
	stream &b = traced.add("b", {4});
	stream &c = traced.add("c", {4});
	stream &d = traced.add("d", {2});
	player p;
	p.heap.assign(5, player::heap_node{0, nullptr});
	for (stream *s : {&a, &b, &c, &d}) {
		s->lastClock = event_raw_clock(s->data + 8);
		heap_insert(p, s);
	}
	// [a1 d2 c4 b4]: d2 swapped above b4 at position 2.
	EXPECT_EQ(p.heap[2].s, &d);
	// b4 moves to the root; d2 is lower than it and c4 is not lower than
	// d2: [d2 b4 c4].
	EXPECT_EQ(heap_pop_max(p), &a);
	// c4 moves to the root and stays above the equal b4: [c4 b4].
	EXPECT_EQ(heap_pop_max(p), &d);
	EXPECT_EQ(heap_pop_max(p), &c);
	EXPECT_EQ(heap_pop_max(p), &b);
	EXPECT_EQ(heap_pop_max(p), nullptr);
}

TEST(EmuPlayerTies, LeftChildWinsOverAnEqualRight)
{
	ClockTrace traced;
	stream &a = traced.add("a", {1});
	stream &b = traced.add("b", {4});
	stream &c = traced.add("c", {4});
	stream &d = traced.add("d", {9});
	player p;
	p.heap.assign(5, player::heap_node{0, nullptr});
	for (stream *s : {&a, &b, &c, &d}) {
		s->lastClock = event_raw_clock(s->data + 8);
		heap_insert(p, s);
	}
	// [a1 b4 c4 d9]; popping a puts d9 at the root, below both children,
	// and the left one moves up: [b4 d9 c4].
	EXPECT_EQ(heap_pop_max(p), &a);
	EXPECT_EQ(p.heap[1].s, &b);
	EXPECT_EQ(p.heap[2].s, &d);
	EXPECT_EQ(heap_pop_max(p), &b);
	EXPECT_EQ(heap_pop_max(p), &c);
	EXPECT_EQ(heap_pop_max(p), &d);
}

TEST(EmuPlayer, StreamsWithoutEventsStayOut)
{
	MessageCapture capture;
	ClockTrace traced;
	traced.add("a", {});
	traced.add("b", {4, 6});
	traced.add("c", {});
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	EXPECT_EQ(p.heapSize, 1u);
	std::vector<std::pair<std::string, int64_t>> expected = {{"b", 4}, {"b", 6}};
	EXPECT_EQ(replay(p), expected);
	// The two warnings of loading, nothing more.
	EXPECT_EQ(capture.lines("WARN").size(), 2u);
	EXPECT_EQ(capture.lines("ERROR").size(), 0u);
}

TEST(EmuPlayer, ReplayClocks)
{
	MessageCapture capture;
	ClockTrace traced;
	stream &a = traced.add("a", {100, 130});
	traced.add("b", {110});
	a.clockOffset = 5;
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(p.ev.rclock, 100);
	EXPECT_EQ(p.ev.sclock, 105);
	EXPECT_EQ(p.ev.dclock, 0);
	EXPECT_EQ(p.firstClock, 105);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(p.ev.sclock, 110);
	EXPECT_EQ(p.ev.dclock, 5);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(p.ev.rclock, 130);
	EXPECT_EQ(p.ev.sclock, 135);
	EXPECT_EQ(p.ev.dclock, 30);
	EXPECT_EQ(a.deltaClock, 30);
	EXPECT_EQ(p.lastClock, 135);
	EXPECT_EQ(player_step(p), 1);
}

// Unordered mode (the dump tool): a stream may go back in time; the jump
// between streams is reported and the replay goes on.
TEST(EmuPlayer, UnorderedModeReportsBackwardJumps)
{
	MessageCapture capture;
	ClockTrace traced;
	traced.add("a", {10, 5});
	traced.add("b", {7});
	player p;
	ASSERT_EQ(player_init(p, traced.t, 1), 0);
	std::vector<std::pair<std::string, int64_t>> expected = {{"b", 7}, {"a", 10}, {"a", 5}};
	EXPECT_EQ(replay(p), expected);
	EXPECT_EQ(p.ev.dclock, -2);
	std::vector<std::string> errors = {
		"lumoemu: ERROR: update_clocks: backwards jump in time 10 -> 5 in stream 'a'"};
	EXPECT_EQ(capture.lines(), errors);
}

TEST(EmuPlayer, OrderedModeStopsAtABackwardStream)
{
	MessageCapture capture;
	ClockTrace traced;
	traced.add("a", {10, 5});
	traced.add("b", {7});
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	ASSERT_EQ(player_step(p), 0);
	ASSERT_EQ(player_step(p), 0);
	EXPECT_EQ(player_step(p), -1);
	std::vector<std::string> errors = {
		"lumoemu: ERROR: stream_step: clock goes backwards 10 -> 5 in stream 'a' at offset 22",
		"lumoemu: ERROR: step_stream: cannot step stream 'a'",
		"lumoemu: ERROR: player_step: step_stream() failed"};
	EXPECT_EQ(capture.lines(), errors);
}

TEST(EmuPlayer, BackwardJumpBetweenStreamsFailsOutsideUnorderedMode)
{
	MessageCapture capture;
	player p;
	trace t;
	p.owner = &t;
	stream a;
	a.relpath = "a";
	p.firstEvent = 0;
	p.lastClock = 10;
	a.lastClock = 9;
	EXPECT_EQ(update_clocks(p, a), -1);
	EXPECT_EQ(p.lastClock, 10);
	std::vector<std::string> errors = {"lumoemu: ERROR: update_clocks: backwards jump in time 10 -> 9 in stream 'a'"};
	EXPECT_EQ(capture.lines(), errors);
}

// ---- Clock gate ----

struct GateCase {
	const char *label;
	// First clocks of the streams a, b, c; none: a stream without events.
	std::vector<std::vector<uint64_t>> clocks;
	std::vector<std::string> messages;
};

constexpr uint64_t hour = 3600000000000ULL;
const char *gateFailed = "lumoemu: ERROR: check_clock_gate: detected large clock gate, run 'lumosync' to set the offsets";
const char *playerFailed = "lumoemu: ERROR: player_init: check_clock_gate failed";

const GateCase gateCases[] = {
	{"exactly_one_hour_passes", {{100}, {100 + hour}}, {}},
	{"one_hour_earlier_passes", {{100 + hour}, {100}}, {}},
	{"one_nanosecond_more_fails", {{100}, {101 + hour}},
		{"lumoemu: ERROR: check_clock_gate: stream b has starting clock too far: delta=1.00 h", gateFailed,
			playerFailed}},
	{"every_far_stream_named", {{100}, {100 + 3 * hour}, {100 + hour / 2 - 200}},
		{"lumoemu: ERROR: check_clock_gate: stream b has starting clock too far: delta=3.00 h", gateFailed,
			playerFailed}},
	{"reference_is_first_active_stream", {{}, {5 * hour}, {7 * hour}},
		{"lumoemu: ERROR: check_clock_gate: stream c has starting clock too far: delta=2.00 h", gateFailed,
			playerFailed}},
	{"far_earlier_fails", {{10 * hour}, {0}},
		{"lumoemu: ERROR: check_clock_gate: stream b has starting clock too far: delta=10.00 h", gateFailed,
			playerFailed}},
	// The distance of the two extremes of int64 does not overflow.
	{"extremes", {{0}, {0x7fffffffffffffffULL}},
		{"lumoemu: ERROR: check_clock_gate: stream b has starting clock too far: delta=2562047.79 h", gateFailed,
			playerFailed}},
};

class EmuPlayerClockGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(EmuPlayerClockGate, ComparesFirstClocks)
{
	MessageCapture capture;
	ClockTrace traced;
	const char *names[] = {"a", "b", "c"};
	for (size_t i = 0; i < GetParam().clocks.size(); i++)
		traced.add(names[i], GetParam().clocks[i]);
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	EXPECT_EQ(check_clock_gate(traced.t), GetParam().messages.empty() ? 0 : -1);
	EXPECT_EQ(capture.lines("ERROR"), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Gates, EmuPlayerClockGate, ::testing::ValuesIn(gateCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuPlayerClockGate, OffsetsCount)
{
	ClockTrace traced;
	traced.add("a", {100});
	stream &b = traced.add("b", {100 + 2 * hour});
	b.clockOffset = -(int64_t) (2 * hour);
	player p;
	ASSERT_EQ(player_init(p, traced.t, 0), 0);
	EXPECT_EQ(check_clock_gate(traced.t), 0);
}

} // namespace
