#ifndef LUMO_EMU_VSC_HPP
#define LUMO_EMU_VSC_HPP

// The event configuration of a visualiser trace, "<dir>/<name>.vsc",
// written at close: the display defaults, the 23-colour palette, then every
// event type in the order added with its values in the order added.
//
//   DEFAULT_OPTIONS ... THREAD_FUNC         State As Is     (fixed text)
//   <two empty lines>STATES_COLOR
//   0   {  0,   0,   0}                                     (23 lines)
//   <two empty lines>EVENT_TYPE
//   0 <type, left-aligned in 10> <label>
//   VALUES
//   <value, left-aligned in 4> <label>                      (per value)
//
// Single-threaded.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "OutputFile.hpp"

namespace lumoemu {

// Label buffers of the format: at most 511 characters for type titles.
constexpr size_t MAX_VSC_LABEL = 512;
// Value labels hold task-type labels, which the runtime writes with up to
// 1019 characters: at most 1023.
constexpr size_t MAX_VSC_VALUE_LABEL = 1024;

struct vsc_type;

struct vsc_value {
	int value;
	std::string label;
};

struct vsc_type {
	int type;
	std::string label;
	std::vector<std::unique_ptr<vsc_value>> values;
	std::unordered_map<int, vsc_value *> byValue;
};

struct vsc {
	output_file out;
	std::string path;
	std::vector<std::unique_ptr<vsc_type>> types;
	std::unordered_map<int, vsc_type *> byType;

	vsc() = default;
	vsc(const vsc &) = delete;
	vsc &operator=(const vsc &) = delete;
	~vsc();
};

// Creates (or empties) "<dir>/<name>.vsc".  0 or -1.
int vsc_open(vsc *c, const char *dir, const char *name);

// A new type or value; null after the message for a duplicate or a label
// that is too long (a title of 512 characters or more, a value label of
// 1024 or more).
vsc_type *vsc_add_type(vsc *c, int type, const char *label);
vsc_value *vsc_add_value(vsc_type *t, int value, const char *label);

vsc_type *vsc_find_type(vsc *c, int type);
vsc_value *vsc_find_value(vsc_type *t, int value);

// Writes the whole file and closes it.  0 or -1 (a write that was lost).
int vsc_close(vsc *c);

} // namespace lumoemu

#endif // LUMO_EMU_VSC_HPP
