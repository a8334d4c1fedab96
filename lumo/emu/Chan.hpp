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

#include "Messages.hpp"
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

// The slow and failing parts of the changes below, out of line: a replay
// makes about five changes per event, most of them through the muxes, and
// the inline part is a few loads and compares.
namespace chan_detail {
// The debug line before the dirty callback, and the failure of the callback.
[[gnu::cold, gnu::noinline]] void debug_dirty(const chan *ch);
[[gnu::cold, gnu::noinline]] int fail_dirty_callback(const chan *ch, const char *function);
// The refusals of a change to a dirty channel, a duplicate (1 when it is
// dropped silently), a change of the wrong type of channel, a full stack,
// and a pop of an empty stack or of another value; -1 unless said.
[[gnu::cold, gnu::noinline]] int refuse_dirty(const chan *ch, const char *function);
[[gnu::cold, gnu::noinline]] int duplicate(const chan *ch, const char *function, value v);
[[gnu::cold, gnu::noinline]] int wrong_type(const chan *ch, const char *function, const char *what);
[[gnu::cold, gnu::noinline]] int stack_full(const chan *ch);
[[gnu::cold, gnu::noinline]] int pop_empty(const chan *ch);
[[gnu::cold, gnu::noinline]] int pop_other(const chan *ch, value expected);
[[gnu::cold, gnu::noinline]] void debug_set(const chan *ch, value v);

// The clean-to-dirty transition after a change; nothing when the channel
// was dirty already (only possible with allow_dirty_write).
inline int mark_changed(chan *ch, const char *function, bool wasDirty)
{
	if (wasDirty)
		return 0;
	ch->is_dirty = 1;
	if (ch->dirty_cb == nullptr)
		return 0;
	if (__builtin_expect(is_debug_enabled != 0, 0))
		debug_dirty(ch);
	if (ch->dirty_cb(ch, ch->dirty_arg) != 0)
		return fail_dirty_callback(ch, function);
	return 0;
}

// Checks 2 and 3 of a set or push: 0 to go on, 1 to drop the change
// silently, -1 on error.
inline int check_change(const chan *ch, const char *function, value v)
{
	if (ch->is_dirty && !ch->allow_dirty_write)
		return refuse_dirty(ch, function);
	if (ch->allow_duplicates || !value_is_equal(v, ch->last_value))
		return 0;
	return duplicate(ch, function, v);
}
} // namespace chan_detail

// Each 0, or -1 after its chain of messages; on failure the channel keeps
// its value unless the failure came from its dirty callback.
inline int chan_set(chan *ch, value v)
{
	if (ch->type != CHAN_SINGLE)
		return chan_detail::wrong_type(ch, "chan_set", "set on non-single");
	int check = chan_detail::check_change(ch, "chan_set", v);
	if (check != 0)
		return check < 0 ? -1 : 0;
	if (__builtin_expect(is_debug_enabled != 0, 0))
		chan_detail::debug_set(ch, v);
	bool wasDirty = ch->is_dirty;
	ch->data.single = v;
	return chan_detail::mark_changed(ch, "chan_set", wasDirty);
}

inline int chan_push(chan *ch, value v)
{
	if (ch->type != CHAN_STACK)
		return chan_detail::wrong_type(ch, "chan_push", "push on non-stack");
	int check = chan_detail::check_change(ch, "chan_push", v);
	if (check != 0)
		return check < 0 ? -1 : 0;
	if ((size_t) ch->data.stack.n >= MAX_CHAN_STACK)
		return chan_detail::stack_full(ch);
	bool wasDirty = ch->is_dirty;
	ch->data.stack.values[ch->data.stack.n++] = v;
	return chan_detail::mark_changed(ch, "chan_push", wasDirty);
}

// The top must equal expected.
inline int chan_pop(chan *ch, value expected)
{
	if (ch->type != CHAN_STACK)
		return chan_detail::wrong_type(ch, "chan_pop", "pop on non-stack");
	if (ch->is_dirty && !ch->allow_dirty_write)
		return chan_detail::refuse_dirty(ch, "chan_pop");
	if (ch->data.stack.n == 0)
		return chan_detail::pop_empty(ch);
	if (!value_is_equal(ch->data.stack.values[ch->data.stack.n - 1], expected))
		return chan_detail::pop_other(ch, expected);
	bool wasDirty = ch->is_dirty;
	ch->data.stack.n--;
	return chan_detail::mark_changed(ch, "chan_pop", wasDirty);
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
