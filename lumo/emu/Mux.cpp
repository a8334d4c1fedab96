/*
 * Keeps an output channel equal to whichever input the select channel picks, using callbacks
 * registered in the bay. mux_init must run first, as it allocates the slots and registers
 * cb_select; mux_set_input then fills slots one by one. From there cb_select handles a change of
 * selection and cb_input a change of the selected input. The bay keeps raw pointers to the mux and
 * its slots, so the mux must stay at its address while those callbacks exist.
 */
#include "Mux.hpp"

#include <new>

#include "DebugMessage.hpp"

namespace lumoemu {

namespace {

// Uses the value itself as slot index. With 4 inputs, 0 to 3 select a slot, 4 and -1 fail, and
// null selects nothing. The slot may still be empty; cb_select checks that.
int default_select(mux *m, value selectValue, mux_input **input)
{
	if (selectValue.type == VALUE_NULL) {
		*input = nullptr;
		return 0;
	}
	if (selectValue.type != VALUE_INT64) {
		error("default_select", "only null and int64 values supported");
		return -1;
	}
	int64_t index = selectValue.i;
	if (index < 0 || index >= m->ninputs) {
		error("default_select", "index out of bounds %lli", (long long) index);
		return -1;
	}
	*input = &m->inputs[index];
	return 0;
}

int select_input(mux *m, value selectValue, mux_input **input)
{
	if (m->select_func != nullptr) {
		if (m->select_func(m, selectValue, input) != 0) {
			error("select_input", "select_func failed");
			return -1;
		}
		return 0;
	}
	if (default_select(m, selectValue, input) != 0) {
		error("select_input", "default_select failed");
		return -1;
	}
	return 0;
}

// Drops the old selection, asks for the new one, then writes the output once.
int cb_select(chan *select, void *arg)
{
	mux *m = static_cast<mux *>(arg);
	LUMOEMU_DEBUG("cb_select", "selecting input for output chan chan=%s", m->output->name);
	value selectValue = chan_read(select);
	LUMOEMU_DEBUG("cb_select", "select channel got value %s", value_str(selectValue));

	mux_input *previous = nullptr;
	if (m->selected >= 0) {
		previous = &m->inputs[m->selected];
		previous->selected = 0;
		m->selected = -1;
	}

	mux_input *input = nullptr;
	if (select_input(m, selectValue, &input) != 0) {
		// The old input is already marked unselected, so its callback must go too, or it would
		// keep driving the output.
		if (previous != nullptr)
			bay_disable_cb(previous->cb);
		error("cb_select", "select_input failed");
		return -1;
	}

	// Choosing again the input whose callback is the last of its channel's
	// list would disable it and append it to the same place: it stays.
	// Otherwise it moves to the end, as before, so that the callbacks run,
	// and the outputs join the dirty list, in the same order.
	bool stays = input != nullptr && input == previous && previous->cb->next == nullptr;
	if (previous != nullptr && !stays)
		bay_disable_cb(previous->cb);

	// Stays in effect when the selector answers null.
	value out = m->def_value;
	// A selector may only answer one of this mux's filled slots.
	if (input != nullptr && (input < &m->inputs[0] || input >= &m->inputs[m->ninputs] || input->ch == nullptr)) {
		error("cb_select", "selected input has no channel");
		return -1;
	}
	if (input != nullptr) {
		if (!stays)
			bay_enable_cb(input->cb);
		input->selected = 1;
		m->selected = input->key;
		LUMOEMU_DEBUG("cb_select", "mux selects input key=%s chan=%s",
			value_str(value_int64(input->key)), input->ch->name);
		// The input is read at once because its callback reports only later changes.
		out = chan_read(input->ch);
	}

	LUMOEMU_DEBUG("cb_select", "setting output chan %s to %s", m->output->name, value_str(out));
	if (chan_set(m->output, out) != 0) {
		error("cb_select", "chan_set() failed");
		return -1;
	}
	return 0;
}

int cb_input(chan *in, void *arg)
{
	mux_input *input = static_cast<mux_input *>(arg);
	LUMOEMU_DEBUG("cb_input", "selected mux input %s changed", in->name);
	value out = chan_read(in);
	LUMOEMU_DEBUG("cb_input", "setting output chan %s to value %s", input->output->name, value_str(out));
	if (chan_set(input->output, out) != 0) {
		error("cb_input", "chan_set() failed");
		return -1;
	}
	return 0;
}

} // namespace

// The argument checks come before any change, so a call they reject leaves both the mux and the
// output as they were.
int mux_init(mux *m, bay *b, chan *select, chan *output, mux_select_func_t select_func, int64_t ninputs)
{
	if (output->type != CHAN_SINGLE) {
		error("mux_init", "output channel must be of type single");
		return -1;
	}
	if (select == output) {
		error("mux_init", "cannot use same channel as select and output");
		return -1;
	}
	if (find_bay_chan(b, select->name) == nullptr) {
		error("mux_init", "select channel %s not registered in bay", select->name);
		return -1;
	}
	if (find_bay_chan(b, output->name) == nullptr) {
		error("mux_init", "output channel %s not registered in bay", output->name);
		return -1;
	}
	if (ninputs < 0) {
		error("mux_init", "invalid number of inputs %lli", (long long) ninputs);
		return -1;
	}

	output->allow_dirty_write = 1;
	output->allow_duplicates = 1;

	m->owner = b;
	m->ninputs = ninputs;
	m->selected = -1;
	m->select_func = select_func;
	m->select = select;
	m->output = output;
	// Overwrites any earlier default, so a custom one has to be set after this call.
	m->def_value = value_null();
	// The trailing parentheses zero the slots, and a null ch is what marks a slot as empty.
	m->inputs.reset(new (std::nothrow) mux_input[ninputs > 0 ? ninputs : 1]());
	if (m->inputs == nullptr) {
		error("mux_init", "calloc failed:");
		return -1;
	}
	// The final 1 registers this callback enabled, whereas mux_set_input passes 0.
	if (bay_add_cb(b, BAY_CB_DIRTY, select, cb_select, m, 1) == nullptr) {
		error("mux_init", "bay_add_cb failed");
		return -1;
	}
	return 0;
}

int mux_set_input(mux *m, int64_t key, chan *ch)
{
	if (ch == m->output) {
		error("mux_set_input", "cannot use same input channel as output");
		return -1;
	}
	if (key < 0 || key >= m->ninputs) {
		error("mux_set_input", "input key %lli out of bounds", (long long) key);
		return -1;
	}
	mux_input *input = &m->inputs[key];
	if (input->ch != nullptr) {
		error("mux_set_input", "input %lli already has a channel", (long long) key);
		return -1;
	}
	// Registered before the slot is filled, so that a failure leaves the slot empty.
	bay_cb *cb = bay_add_cb(m->owner, BAY_CB_DIRTY, ch, cb_input, input, 0);
	if (cb == nullptr) {
		error("mux_set_input", "bay_add_cb failed");
		return -1;
	}
	input->key = key;
	input->ch = ch;
	input->output = m->output;
	input->cb = cb;
	return 0;
}

} // namespace lumoemu
