/*
 * Names and clears new channels, and carries the rare branches of the inline set, push, pop and
 * flush. Those test the channel first and call here only to log or to get a failure code. The
 * helpers leave the channel unmodified.
 */
#include "Chan.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DebugMessage.hpp"

namespace lumoemu {

void chan_init(chan *ch, int type, const char *format, ...)
{
	memset(ch, 0, sizeof(*ch));
	ch->type = type;
	ch->last_value = value_null();
	// For a stack channel this write overlaps stack.n, which must still read 0 afterwards.
	ch->data.single = value_null();

	va_list args;
	va_start(args, format);
	int n = vsnprintf(ch->name, MAX_CHAN_NAME, format, args);
	va_end(args);
	if (n < 0)
		vdie("chan_init", "vsnprintf failed");
	// The count excludes the terminator: 511 fits, 512 would be cut.
	if ((size_t) n >= MAX_CHAN_NAME)
		vdie("chan_init", "channel name too long");
}

namespace chan_detail {

void debug_dirty(const chan *ch)
{
	debug("set_dirty", "%s: calling dirty callback", ch->name);
}

int fail_dirty_callback(const chan *ch, const char *function)
{
	// The new value and dirty mark are already stored and stay.
	error("set_dirty", "%s: dirty callback failed", ch->name);
	error(function, "%s: set_dirty failed", ch->name);
	return -1;
}

int refuse_dirty(const chan *ch, const char *function)
{
	error(function, "%s: cannot modify dirty channel", ch->name);
	return -1;
}

int duplicate(const chan *ch, const char *function, value v)
{
	// With last value 5, setting 5 again returns 1 here, and chan_set then reports success without
	// calling the dirty callback.
	if (ch->ignore_duplicates) {
		LUMOEMU_DEBUG(function, "%s: value already set to %s", ch->name, value_str(v));
		return 1;
	}
	error(function, "%s: same value as last_value %s", ch->name, value_str(ch->last_value));
	return -1;
}

int wrong_type(const chan *ch, const char *function, const char *what)
{
	error(function, "%s: cannot %s channel", ch->name, what);
	return -1;
}

int stack_full(const chan *ch)
{
	error("chan_push", "%s: channel stack full", ch->name);
	return -1;
}

int pop_empty(const chan *ch)
{
	error("chan_pop", "%s: channel stack empty", ch->name);
	return -1;
}

int pop_other(const chan *ch, value expected)
{
	// chan_pop has ruled out an empty stack, so n - 1 is valid.
	error("chan_pop", "%s: expected value %s different from top of stack %s", ch->name, value_str(expected),
		value_str(ch->data.stack.values[ch->data.stack.n - 1]));
	return -1;
}

void debug_set(const chan *ch, value v)
{
	debug("chan_set", "%s: sets value to %s", ch->name, value_str(v));
}

} // namespace chan_detail

int chan_flush_clean(const chan *ch)
{
	error("chan_flush", "%s: channel is not dirty", ch->name);
	return -1;
}

} // namespace lumoemu
