#include "Player.hpp"

#include "Messages.hpp"
#include "Trace.hpp"

namespace lumoemu {

namespace {

// One hour in nanoseconds: a first clock this far from the reference passes.
constexpr uint64_t clockGateNs = 3600000000000ULL;

void fill_event(player &p, const stream &s)
{
	emu_ev &ev = p.ev;
	const uint8_t *event = s.currentEvent;
	ev.mcv[0] = (char) event[1];
	ev.mcv[1] = (char) event[2];
	ev.mcv[2] = (char) event[3];
	ev.mcv[3] = '\0';
	ev.rclock = event_raw_clock(event);
	ev.sclock = s.lastClock;
	ev.dclock = p.deltaClock;

	uint8_t flags = event[0];
	if (flags & eventJumboFlag) {
		ev.hasPayload = 1;
		ev.isJumbo = 1;
		ev.payloadSize = (size_t) read_u32(event + eventHeaderSize) + sizeof(uint32_t);
		ev.payload = event + eventHeaderSize;
	} else if ((flags & eventNibbleMask) != 0) {
		ev.hasPayload = 1;
		ev.isJumbo = 0;
		ev.payloadSize = (size_t) (flags & eventNibbleMask) + 1;
		ev.payload = event + eventHeaderSize;
	} else {
		ev.hasPayload = 0;
		ev.isJumbo = 0;
		ev.payloadSize = 0;
		ev.payload = nullptr;
	}
}

} // namespace

void heap_insert(player &p, stream *s)
{
	size_t k = p.heapSize + 1;
	// Every stream is in the heap at most once, and the heap has a place for
	// each: a full heap means one went in twice.
	if (k >= p.heap.size())
		vdie("heap_insert", "heap full, stream '%s' inserted twice?", s->relpath.c_str());
	p.heapSize = k;

	// Sift up through a hole: each parent with a strictly higher clock moves
	// down, which is the swap of the tree, written once per level.
	player::heap_node node = {s->lastClock, s};
	player::heap_node *heap = p.heap.data();
	while (k > 1 && node.clock < heap[k / 2].clock) {
		heap[k] = heap[k / 2];
		k /= 2;
	}
	heap[k] = node;
}

stream *heap_pop_max(player &p)
{
	if (p.heapSize == 0)
		return nullptr;
	player::heap_node *heap = p.heap.data();
	stream *top = heap[1].s;
	player::heap_node node = heap[p.heapSize];
	size_t size = --p.heapSize;

	// Sift the last node down from the root through a hole.  The rule: the
	// candidate is the left child if strictly lower than the node, then the
	// right child if strictly lower than the candidate; so on equal clocks
	// the node stays above its children and the left child wins.  Taking
	// the lower child first (the right one only when strictly lower than the
	// left) and moving it up only when strictly lower than the node gives
	// the same moves with one unpredictable branch less per level.
	size_t k = 1;
	for (;;) {
		size_t child = 2 * k;
		if (child > size)
			break;
		if (child < size)
			child += (size_t) (heap[child + 1].clock < heap[child].clock);
		if (!(heap[child].clock < node.clock))
			break;
		heap[k] = heap[child];
		k = child;
	}
	if (size > 0)
		heap[k] = node;
	return top;
}

int step_stream(player &p, stream &s)
{
	if (!s.active)
		return 1;

	const char *relpath = s.relpath.c_str();
	if (s.currentEvent != nullptr) {
		s.readOffset += event_size(s.currentEvent, s.fileSize - s.readOffset);
		s.currentEvent = nullptr;
		if (s.readOffset > s.fileSize) {
			error("stream_step", "stream offset %lli exceeds size %lli", (long long) s.readOffset,
				(long long) s.fileSize);
			goto fail;
		}
		if (s.readOffset == s.fileSize) {
			s.active = 0;
			return 1;
		}
	}

	{
		const uint8_t *event = s.data + s.readOffset;
		int64_t available = s.fileSize - s.readOffset;
		// The whole header, and for a jumbo event its size field, must be in
		// the file before the record's size can be known.
		int64_t size = available >= (int64_t) eventHeaderSize ? event_size(event, available) : 0;
		if (size == 0 || size > available) {
			error("stream_step", "stream '%s' ends with incomplete event", relpath);
			goto fail;
		}

		int64_t clock = clock_add(event_raw_clock(event), s.clockOffset);
		if (!s.unordered && clock < s.lastClock) {
			error("stream_step", "clock goes backwards %lli -> %lli in stream '%s' at offset %lli",
				(long long) s.lastClock, (long long) clock, relpath, (long long) s.readOffset);
			goto fail;
		}

		s.currentEvent = event;
		s.deltaClock = clock_sub(clock, s.lastClock);
		s.lastClock = clock;
		heap_insert(p, &s);
		p.nprocessed++;
		return 0;
	}

fail:
	// A failed stream takes no further part: nothing of it is read again.
	s.active = 0;
	s.currentEvent = nullptr;
	error("step_stream", "cannot step stream '%s'", relpath);
	return -1;
}

int player_init(player &p, trace &t, int unordered)
{
	p.owner = &t;
	p.heap.assign(t.streams.size() + 1, player::heap_node{0, nullptr});
	p.heapSize = 0;
	p.firstClock = 0;
	p.lastClock = 0;
	p.deltaClock = 0;
	p.nprocessed = 0;
	p.firstEvent = 1;
	p.unordered = unordered;
	p.previous = nullptr;
	p.ev = emu_ev();

	for (auto &s : t.streams) {
		if (unordered)
			s->unordered = 1;
	}
	for (auto &s : t.streams) {
		if (step_stream(p, *s) < 0) {
			error("player_init", "step_stream failed");
			return -1;
		}
	}
	return 0;
}

int update_clocks(player &p, stream &s)
{
	int64_t clock = s.lastClock;
	if (p.firstEvent) {
		p.firstClock = clock;
		p.firstEvent = 0;
	} else if (clock < p.lastClock) {
		error("update_clocks", "backwards jump in time %lli -> %lli in stream '%s'", (long long) p.lastClock,
			(long long) clock, s.relpath.c_str());
		if (!p.unordered)
			return -1;
	}
	p.deltaClock = clock_sub(clock, p.firstClock);
	p.lastClock = clock;
	return 0;
}

int player_step(player &p)
{
	if (p.previous != nullptr) {
		stream *previous = p.previous;
		p.previous = nullptr;
		if (step_stream(p, *previous) < 0) {
			error("player_step", "step_stream() failed");
			return -1;
		}
	}

	stream *s = heap_pop_max(p);
	if (s == nullptr)
		return 1;
	p.previous = s;

	if (update_clocks(p, *s) != 0) {
		error("player_step", "update_clocks() failed");
		return -1;
	}
	fill_event(p, *s);
	return 0;
}

int check_clock_gate(trace &t)
{
	const stream *reference = nullptr;
	int failed = 0;
	for (auto &s : t.streams) {
		if (s->currentEvent == nullptr)
			continue;
		if (reference == nullptr) {
			reference = s.get();
			continue;
		}
		int64_t a = s->lastClock;
		int64_t b = reference->lastClock;
		// The distance of any two int64 values fits in uint64.
		uint64_t distance = (a >= b) ? (uint64_t) a - (uint64_t) b : (uint64_t) b - (uint64_t) a;
		if (distance > clockGateNs) {
			error("check_clock_gate", "stream %s has starting clock too far: delta=%.2f h", s->relpath.c_str(),
				(double) distance / (double) clockGateNs);
			failed = 1;
		}
	}
	if (failed) {
		error("check_clock_gate", "detected large clock gate, run 'lumosync' to set the offsets");
		error("player_init", "check_clock_gate failed");
		return -1;
	}
	return 0;
}

} // namespace lumoemu
