#ifndef LUMO_EMU_PLAYER_HPP
#define LUMO_EMU_PLAYER_HPP

// The clock-ordered player: every stream positioned on its next event sits in
// a binary min-heap keyed by its last clock (raw clock plus clock offset);
// each step takes the stream with the lowest clock.
//
// Equal clocks are resolved by heap positions alone, and the replay must
// follow these rules exactly to give the same sequence everywhere:
//  - streams enter in trace order (relative-path order) at initialisation;
//  - an insert goes to the next free position and swaps with its parent only
//    while its clock is strictly lower;
//  - a pop moves the last position to the root and sifts it down: the left
//    child is the candidate if strictly lower than the node, the right child
//    replaces the candidate if strictly lower than it; so a node stays above
//    children of equal clock and the left child wins over the right;
//  - a step first re-inserts the stream of the previous event, then pops.
// The heap is an array in level order (position k has children 2k and
// 2k + 1), which behaves as the tree of links it replaces.  It is sized once,
// so a step allocates nothing and costs O(log streams).
//
// Clock arithmetic wraps (two's complement) instead of overflowing: a
// corrupt clock near the limits of int64 gives a wrong order, never
// undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Stream.hpp"

namespace lumoemu {

struct trace;

// The current event, read in place from the stream.
struct emu_ev {
	// The three characters and a terminating NUL.
	char mcv[4] = {};
	// The clock written in the event.
	int64_t rclock = 0;
	// rclock plus the stream's clock offset.
	int64_t sclock = 0;
	// sclock less the first clock of the replay.
	int64_t dclock = 0;
	int hasPayload = 0;
	// Payload bytes; a jumbo payload starts with its 4-byte size, so it is
	// the stored size plus 4.
	size_t payloadSize = 0;
	int isJumbo = 0;
	// Start of the payload in the stream data, or null.
	const uint8_t *payload = nullptr;
};

struct player {
	trace *owner = nullptr;
	// Positions 1..heapSize are in use; entry 0 is unused.
	struct heap_node {
		int64_t clock;
		stream *s;
	};
	std::vector<heap_node> heap;
	size_t heapSize = 0;
	// Clock of the first event of the replay.
	int64_t firstClock = 0;
	// Clock of the last event taken, and it less the first clock.
	int64_t lastClock = 0;
	int64_t deltaClock = 0;
	// Successful steps of any stream, the first events included.
	int64_t nprocessed = 0;
	int firstEvent = 0;
	int unordered = 0;
	// The stream of the event taken last, stepped at the next call.
	stream *previous = nullptr;
	// The event taken last.
	emu_ev ev;
};

// Two's complement arithmetic on clocks.
inline int64_t clock_add(int64_t a, int64_t b)
{
	return (int64_t) ((uint64_t) a + (uint64_t) b);
}

inline int64_t clock_sub(int64_t a, int64_t b)
{
	return (int64_t) ((uint64_t) a - (uint64_t) b);
}

// Moves s to its next event and inserts it in the heap: 0 when positioned on
// a new event, 1 when inactive or just run out (then not in the heap), -1 on
// error.  Never reads past the end of the data.
int step_stream(player &p, stream &s);

// Zeroes the player and steps every stream of t once, in trace order.  In
// unordered mode every stream's order check is off and a backward jump
// between streams is only reported.  0 or -1.
int player_init(player &p, trace &t, int unordered);

// Steps the stream of the previous event, takes the stream with the lowest
// clock, updates the replay clocks and fills p.ev: 0 with an event, 1 when
// no stream has events left, -1 on error.
int player_step(player &p);

// The replay clocks for the event just taken from s: 0, or -1 for a backward
// jump outside unordered mode.
int update_clocks(player &p, stream &s);

// After player_init: every active stream whose first clock is more than one
// hour away from the first active stream's fails.  0, or -1 after the
// messages ending with the player's "check_clock_gate failed".
int check_clock_gate(trace &t);

// Heap operations, exposed for the tests of the tie rules.
void heap_insert(player &p, stream *s);
// The stream with the lowest clock, removed; none when empty.
stream *heap_pop_max(player &p);

} // namespace lumoemu

#endif // LUMO_EMU_PLAYER_HPP
