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
	ch->data.single = value_null();

	va_list args;
	va_start(args, format);
	int n = vsnprintf(ch->name, MAX_CHAN_NAME, format, args);
	va_end(args);
	if (n < 0)
		vdie("chan_init", "vsnprintf failed");
	if ((size_t) n >= MAX_CHAN_NAME)
		vdie("chan_init", "channel name too long");
}

namespace {

// The failures are out of line, so that the checks every change makes stay
// a few instructions.
[[gnu::cold, gnu::noinline]] int fail_dirty_callback(chan *ch, const char *function)
{
	error("set_dirty", "%s: dirty callback failed", ch->name);
	error(function, "%s: set_dirty failed", ch->name);
	return -1;
}

[[gnu::cold, gnu::noinline]] int refuse_dirty(const chan *ch, const char *function)
{
	error(function, "%s: cannot modify dirty channel", ch->name);
	return -1;
}

// 1 to drop the change silently, -1 on error.
[[gnu::cold, gnu::noinline]] int duplicate(const chan *ch, const char *function, const value &v)
{
	if (ch->ignore_duplicates) {
		LUMOEMU_DEBUG(function, "%s: value already set to %s", ch->name, value_str(v));
		return 1;
	}
	error(function, "%s: same value as last_value %s", ch->name, value_str(ch->last_value));
	return -1;
}

// The clean-to-dirty transition after a change; nothing when the channel
// was dirty already (only possible with allow_dirty_write).
inline int mark_changed(chan *ch, const char *function, bool wasDirty)
{
	if (wasDirty)
		return 0;
	ch->is_dirty = 1;
	if (ch->dirty_cb == nullptr)
		return 0;
	LUMOEMU_DEBUG("set_dirty", "%s: calling dirty callback", ch->name);
	if (ch->dirty_cb(ch, ch->dirty_arg) != 0)
		return fail_dirty_callback(ch, function);
	return 0;
}

// Checks 2 and 3 of a set or push: 0 to go on, 1 to drop the change
// silently, -1 on error.
inline int check_change(const chan *ch, const char *function, const value &v)
{
	if (ch->is_dirty && !ch->allow_dirty_write)
		return refuse_dirty(ch, function);
	if (ch->allow_duplicates || !value_is_equal(v, ch->last_value))
		return 0;
	return duplicate(ch, function, v);
}

[[gnu::cold, gnu::noinline]] int wrong_type(const chan *ch, const char *function, const char *what)
{
	error(function, "%s: cannot %s channel", ch->name, what);
	return -1;
}

} // namespace

int chan_set(chan *ch, value v)
{
	if (ch->type != CHAN_SINGLE)
		return wrong_type(ch, "chan_set", "set on non-single");
	int check = check_change(ch, "chan_set", v);
	if (check != 0)
		return check < 0 ? -1 : 0;

	LUMOEMU_DEBUG("chan_set", "%s: sets value to %s", ch->name, value_str(v));
	bool wasDirty = ch->is_dirty;
	ch->data.single = v;
	return mark_changed(ch, "chan_set", wasDirty);
}

int chan_push(chan *ch, value v)
{
	if (ch->type != CHAN_STACK)
		return wrong_type(ch, "chan_push", "push on non-stack");
	int check = check_change(ch, "chan_push", v);
	if (check != 0)
		return check < 0 ? -1 : 0;
	if ((size_t) ch->data.stack.n >= MAX_CHAN_STACK) {
		error("chan_push", "%s: channel stack full", ch->name);
		return -1;
	}

	bool wasDirty = ch->is_dirty;
	ch->data.stack.values[ch->data.stack.n++] = v;
	return mark_changed(ch, "chan_push", wasDirty);
}

int chan_pop(chan *ch, value expected)
{
	if (ch->type != CHAN_STACK)
		return wrong_type(ch, "chan_pop", "pop on non-stack");
	if (ch->is_dirty && !ch->allow_dirty_write)
		return refuse_dirty(ch, "chan_pop");
	if (ch->data.stack.n == 0) {
		error("chan_pop", "%s: channel stack empty", ch->name);
		return -1;
	}
	const value &top = ch->data.stack.values[ch->data.stack.n - 1];
	if (!value_is_equal(top, expected)) {
		error("chan_pop", "%s: expected value %s different from top of stack %s",
			ch->name, value_str(expected), value_str(top));
		return -1;
	}

	bool wasDirty = ch->is_dirty;
	ch->data.stack.n--;
	return mark_changed(ch, "chan_pop", wasDirty);
}

int chan_flush_clean(const chan *ch)
{
	error("chan_flush", "%s: channel is not dirty", ch->name);
	return -1;
}

} // namespace lumoemu
