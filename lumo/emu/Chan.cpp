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

int set_dirty(chan *ch)
{
	ch->is_dirty = 1;
	if (ch->dirty_cb == nullptr)
		return 0;
	LUMOEMU_DEBUG("set_dirty", "%s: calling dirty callback", ch->name);
	if (ch->dirty_cb(ch, ch->dirty_arg) != 0) {
		error("set_dirty", "%s: dirty callback failed", ch->name);
		return -1;
	}
	return 0;
}

// The clean-to-dirty transition after a change; nothing when the channel
// was dirty already (only possible with allow_dirty_write).
int mark_changed(chan *ch, const char *function, bool wasDirty)
{
	if (wasDirty)
		return 0;
	if (set_dirty(ch) != 0) {
		error(function, "%s: set_dirty failed", ch->name);
		return -1;
	}
	return 0;
}

// Checks 2 and 3 of a set or push: 0 to go on, 1 to drop the change
// silently, -1 on error.
int check_change(const chan *ch, const char *function, const value &v)
{
	if (ch->is_dirty && !ch->allow_dirty_write) {
		error(function, "%s: cannot modify dirty channel", ch->name);
		return -1;
	}
	if (ch->allow_duplicates || !value_is_equal(v, ch->last_value))
		return 0;
	if (ch->ignore_duplicates) {
		LUMOEMU_DEBUG(function, "%s: value already set to %s", ch->name, value_str(v));
		return 1;
	}
	error(function, "%s: same value as last_value %s", ch->name, value_str(ch->last_value));
	return -1;
}

} // namespace

int chan_set(chan *ch, value v)
{
	if (ch->type != CHAN_SINGLE) {
		error("chan_set", "%s: cannot set on non-single channel", ch->name);
		return -1;
	}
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
	if (ch->type != CHAN_STACK) {
		error("chan_push", "%s: cannot push on non-stack channel", ch->name);
		return -1;
	}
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
	if (ch->type != CHAN_STACK) {
		error("chan_pop", "%s: cannot pop on non-stack channel", ch->name);
		return -1;
	}
	if (ch->is_dirty && !ch->allow_dirty_write) {
		error("chan_pop", "%s: cannot modify dirty channel", ch->name);
		return -1;
	}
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

int chan_flush(chan *ch)
{
	if (!ch->is_dirty) {
		error("chan_flush", "%s: channel is not dirty", ch->name);
		return -1;
	}
	ch->last_value = chan_read(ch);
	ch->is_dirty = 0;
	return 0;
}

} // namespace lumoemu
