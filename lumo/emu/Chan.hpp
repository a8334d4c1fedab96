#ifndef LUMO_EMU_CHAN_HPP
#define LUMO_EMU_CHAN_HPP

// A value channel: one piece of emulated state that the visualiser shows.
// Models change channels while an event is processed; the bay (Bay.hpp)
// later propagates the changed ones and commits them.  A channel is either
// single (one value) or a stack of up to 512 values held inline, so no
// channel operation allocates.
//
// A channel becomes dirty on its first change after a flush and stays so
// until the bay flushes it; "last value" is its value at that flush.  Every
// set or push is checked against the last value, not against the current
// one: a change followed by a change back within one event is still a
// change, and is refused unless the channel allows dirty writes.
//
// A channel is plain data: chan_init fills every byte, and it must not move
// once registered in a bay (the bay keeps its address).  Single-threaded.

#include <cstddef>
#include <cstdint>

#include "Value.hpp"

namespace lumoemu {

constexpr size_t MAX_CHAN_STACK = 512;
// Name buffer; a name holds at most 511 characters.
constexpr size_t MAX_CHAN_NAME = 512;

enum chan_type {
	CHAN_SINGLE = 0,
	CHAN_STACK = 1,
};

struct chan;

// Called on the channel's clean-to-dirty transition; 0 or non-zero on
// failure.  The bay installs its own at registration.
using chan_cb_t = int (*)(chan *ch, void *arg);

struct chan {
	// Changed since the last flush.
	int is_dirty;
	// Properties, set by the owner after chan_init.
	int allow_dirty_write;
	int allow_duplicates;
	int ignore_duplicates;
	chan_cb_t dirty_cb;
	void *dirty_arg;
	// The current value at the last flush; null at first.
	value last_value;
	int type;
	union {
		value single;
		struct {
			// Entries in use; the top is values[n - 1].
			int64_t n;
			value values[MAX_CHAN_STACK];
		} stack;
	} data;
	char name[MAX_CHAN_NAME];
};

// Zeroes the channel and sets its type and its name from the format.  A name
// of 512 characters or more is an internal error (FATAL "channel name too
// long"), as is a failing format ("vsnprintf failed").
void chan_init(chan *ch, int type, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Each 0, or -1 after its chain of messages; on failure the channel keeps
// its value unless the failure came from its dirty callback.
int chan_set(chan *ch, value v);
int chan_push(chan *ch, value v);
// The top must equal expected.
int chan_pop(chan *ch, value expected);

// What readers see: the single value, or the top of the stack (null when it
// is empty).
inline value chan_read(const chan *ch)
{
	if (ch->type == CHAN_SINGLE)
		return ch->data.single;
	if (ch->data.stack.n == 0)
		return value_null();
	return ch->data.stack.values[ch->data.stack.n - 1];
}

// The failure of chan_flush on a clean channel: -1.
[[gnu::cold]] int chan_flush_clean(const chan *ch);

// Commits the current value as the last value and clears the dirty mark; a
// clean channel fails ("%s: channel is not dirty").  Run by the bay, once
// per changed channel and event.
inline int chan_flush(chan *ch)
{
	if (!ch->is_dirty)
		return chan_flush_clean(ch);
	ch->last_value = chan_read(ch);
	ch->is_dirty = 0;
	return 0;
}

} // namespace lumoemu

#endif // LUMO_EMU_CHAN_HPP
