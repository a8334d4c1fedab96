#ifndef LUMO_EMU_MUX_HPP
#define LUMO_EMU_MUX_HPP

// A mux derives its output channel from one of its input channels, chosen
// by the value of its select channel.
//
// Both run in the bay's dirty phase.  When the select channel changes, the
// select callback chooses an input (select_func, or by default the input
// whose key is the select value) and copies that input's value to the
// output, or def_value when none is chosen.  Only the chosen input's
// callback is enabled, so a change of any other input costs nothing; when
// the chosen input changes, its callback copies the new value.  Select and
// inputs may change in one event in either order: the output allows dirty
// writes and duplicates, so it may be set several times in one propagation
// and the last value wins, which is the chosen input's final value.
//
// Single-threaded.

#include <cstdint>
#include <memory>

#include "Bay.hpp"

namespace lumoemu {

struct mux;

struct mux_input {
	// The slot index.
	int64_t key;
	chan *ch;
	chan *output;
	int selected;
	// Created disabled; enabled while the slot is selected.
	bay_cb *cb;
};

// Chooses a slot for the select value: *input becomes the slot or null.
// 0, or non-zero on failure.
using mux_select_func_t = int (*)(mux *m, value selectValue, mux_input **input);

struct mux {
	bay *owner = nullptr;
	int64_t ninputs = 0;
	// Key of the selected input, -1 when none.
	int64_t selected = -1;
	std::unique_ptr<mux_input[]> inputs;
	mux_select_func_t select_func = nullptr;
	chan *select = nullptr;
	chan *output = nullptr;
	// Given to the output when no input is selected; the owner may set it
	// after mux_init.
	value def_value = value_null();
};

// Wires select and output, both registered in b; the output must be single
// and gets allow_dirty_write and allow_duplicates.  select_func may be null
// (default selection).  0 or -1.
int mux_init(mux *m, bay *b, chan *select, chan *output, mux_select_func_t select_func, int64_t ninputs);

// Puts the registered channel ch in slot key (0 <= key < ninputs), which
// must be empty.  0 or -1.
int mux_set_input(mux *m, int64_t key, chan *ch);

} // namespace lumoemu

#endif // LUMO_EMU_MUX_HPP
