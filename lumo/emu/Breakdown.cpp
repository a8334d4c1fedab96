#include "Breakdown.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "DebugMessage.hpp"

namespace lumoemu {

namespace {

// Keeps s->sorted equal to s->values in ascending order after one entry
// went from old to now; [*first, *last) are the places that may hold
// another value now.
void resort(sort *s, int64_t old, int64_t now, int64_t *first, int64_t *last)
{
	int64_t *begin = s->sorted.get();
	int64_t *end = begin + s->n;
	int64_t *from = std::lower_bound(begin, end, old);
	int64_t *to = std::lower_bound(begin, end, now);
	if (now > old) {
		// Entries in [old, now) move one place down.
		std::move(from + 1, to, from);
		*(to - 1) = now;
		*first = from - begin;
		*last = to - begin;
	} else {
		// Entries in [now, old) move one place up.
		std::move_backward(to, from, from + 1);
		*to = now;
		*first = to - begin;
		*last = from + 1 - begin;
	}
}

int sort_cb_input(chan *ch, void *arg)
{
	sort_input *in = static_cast<sort_input *>(arg);
	sort *s = in->owner;
	value v = chan_read(ch);
	int64_t now = v.type == VALUE_INT64 ? v.i : 0;
	int64_t old = s->values[in->index];
	if (now == old)
		return 0;
	LUMOEMU_DEBUG("sort_cb_input", "sort input %s changed", ch->name);
	s->values[in->index] = now;
	// The outputs hold the sorted values of the change before, so only the
	// places the shift moved can differ; the first change sets them all.
	int64_t first = 0;
	int64_t last = s->n;
	const bool ready = s->ready != 0;
	if (!ready) {
		std::copy(s->values.get(), s->values.get() + s->n, s->sorted.get());
		std::sort(s->sorted.get(), s->sorted.get() + s->n);
		s->ready = 1;
	} else {
		resort(s, old, now, &first, &last);
	}
	// shown holds what the outputs hold once the first change set them all,
	// so the outputs left as they are need not be read.
	for (int64_t i = first; i < last; i++) {
		chan *out = &s->outputs[i];
		int64_t want = s->sorted[i];
		if (ready ? s->shown[i] == want : value_is_equal(chan_read(out), value_int64(want)))
			continue;
		LUMOEMU_DEBUG("sort_cb_input", "writting value %s into channel %s", value_str(value_int64(want)), out->name);
		if (chan_set(out, value_int64(want)) != 0) {
			error("sort_cb_input", "chan_set failed");
			return -1;
		}
		s->shown[i] = want;
	}
	return 0;
}

} // namespace

int sort_init(sort *s, bay *b, int64_t n, const char *name)
{
	if (n < 0) {
		error("sort_init", "invalid number of inputs %lli", (long long) n);
		return -1;
	}
	size_t count = n > 0 ? (size_t) n : 1;
	s->inputs.reset(new (std::nothrow) sort_input[count]());
	s->outputs.reset(new (std::nothrow) chan[count]());
	s->values.reset(new (std::nothrow) int64_t[count]());
	s->sorted.reset(new (std::nothrow) int64_t[count]());
	s->shown.reset(new (std::nothrow) int64_t[count]());
	if (s->inputs == nullptr || s->outputs == nullptr || s->values == nullptr || s->sorted == nullptr
	    || s->shown == nullptr) {
		error("sort_init", "calloc failed:");
		return -1;
	}
	s->n = n;
	s->ready = 0;
	s->owner = b;
	for (int64_t i = 0; i < n; i++) {
		chan *out = &s->outputs[i];
		chan_init(out, CHAN_SINGLE, "%s.out%lli", name, (long long) i);
		out->allow_dirty_write = 1;
		out->allow_duplicates = 1;
		if (bay_register(b, out) != 0) {
			error("sort_init", "bay_register out%lli failed", (long long) i);
			return -1;
		}
	}
	return 0;
}

int sort_set_input(sort *s, int64_t index, chan *ch)
{
	if (index < 0 || index >= s->n) {
		error("sort_set_input", "input index %lli out of bounds", (long long) index);
		return -1;
	}
	sort_input *in = &s->inputs[index];
	if (in->ch != nullptr) {
		error("sort_set_input", "input %lli already has a channel", (long long) index);
		return -1;
	}
	in->index = index;
	in->ch = ch;
	in->owner = s;
	if (bay_add_cb(s->owner, BAY_CB_DIRTY, ch, sort_cb_input, in, 1) == nullptr) {
		error("sort_set_input", "bay_add_cb failed");
		return -1;
	}
	return 0;
}

namespace {

int select_tr(mux *m, value selectValue, mux_input **input, int64_t bodyValue)
{
	mux_input *subsystem = &m->inputs[0];
	mux_input *type = &m->inputs[1];
	if (selectValue.type == VALUE_INT64 && selectValue.i == bodyValue && type->ch != nullptr
	    && !value_is_null(chan_read(type->ch))) {
		LUMOEMU_DEBUG("select_tr", "selecting input %lli (%s)", 1LL, "task_type");
		*input = type;
		return 0;
	}
	if (subsystem->ch != nullptr && !value_is_null(chan_read(subsystem->ch))) {
		LUMOEMU_DEBUG("select_tr", "selecting input %lli (%s)", 0LL, "subsystem");
		*input = subsystem;
		return 0;
	}
	LUMOEMU_DEBUG("select_tr", "not selecting anything");
	*input = nullptr;
	return 0;
}

} // namespace

int select_tr_kordo(mux *m, value selectValue, mux_input **input)
{
	// 1: "Task: Running body".
	return select_tr(m, selectValue, input, 1);
}

int select_tr_quav(mux *m, value selectValue, mux_input **input)
{
	// 11: "Task: In body".
	return select_tr(m, selectValue, input, 11);
}

int select_idle(mux *m, value selectValue, mux_input **input)
{
	LUMOEMU_DEBUG("select_idle", "selecting tri output for value %s", value_str(selectValue));
	if (selectValue.type == VALUE_INT64 && selectValue.i == 100) {
		LUMOEMU_DEBUG("select_idle", "selecting input 0 (tr)");
		*input = &m->inputs[0];
	} else {
		LUMOEMU_DEBUG("select_idle", "selecting input 1 (idle)");
		*input = &m->inputs[1];
	}
	return 0;
}

int select_mux0(mux *m, value selectValue, mux_input **input)
{
	*input = value_is_null(selectValue) ? &m->inputs[1] : &m->inputs[0];
	return 0;
}

} // namespace lumoemu
