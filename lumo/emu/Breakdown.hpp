#ifndef LUMO_EMU_BREAKDOWN_HPP
#define LUMO_EMU_BREAKDOWN_HPP

// The building blocks of the per-CPU breakdown view: the sort, which turns
// n input channels into n outputs holding the same values in ascending
// order, and the mux selectors that pick one summary value per CPU.
//
// The sort keeps the last value of each input (null counts as 0) and the
// same values sorted.  The first change fills the sorted array with a full
// sort; every later change costs one search and a shift of the entries
// between the old and the new place, and only outputs whose value changed
// are set.  The outputs allow dirty writes and duplicates, so several inputs
// changing in one propagation each rewrite them and the last values win.
//
// Single-threaded.

#include <cstdint>
#include <memory>

#include "Bay.hpp"
#include "Mux.hpp"

namespace lumoemu {

struct sort;

struct sort_input {
	int64_t index = 0;
	chan *ch = nullptr;
	sort *owner = nullptr;
};

struct sort {
	int64_t n = 0;
	std::unique_ptr<chan[]> outputs;
	std::unique_ptr<int64_t[]> values;
	std::unique_ptr<int64_t[]> sorted;
	// The value of each output after the first change (they are all set
	// then, and only the sort sets them).
	std::unique_ptr<int64_t[]> shown;
	int ready = 0;
	bay *owner = nullptr;
	std::unique_ptr<sort_input[]> inputs;
};

// Outputs "<name>.out<i>", registered in b.  0 or -1.
int sort_init(sort *s, bay *b, int64_t n, const char *name);
// Makes the registered channel ch input index.  0 or -1.
int sort_set_input(sort *s, int64_t index, chan *ch);

// The "tr" selector: input 1 (task type) while the select value is the
// model's body subsystem and the task type is set, else input 0 (subsystem)
// when set, else none.  One per model, differing in the body value.
int select_tr_kordo(mux *m, value selectValue, mux_input **input);
int select_tr_quav(mux *m, value selectValue, mux_input **input);
// The "tri" selector: input 0 ("tr") while the select value is 100
// (Progressing), else input 1 (idle).
int select_idle(mux *m, value selectValue, mux_input **input);
// Input 0 for any value but null, input 1 for null.
int select_mux0(mux *m, value selectValue, mux_input **input);

} // namespace lumoemu

#endif // LUMO_EMU_BREAKDOWN_HPP
