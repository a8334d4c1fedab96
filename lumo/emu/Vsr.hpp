#ifndef LUMO_EMU_VSR_HPP
#define LUMO_EMU_VSR_HPP

// The row names of a visualiser trace, "<dir>/<name>.row", written at
// close once every row has its label:
//
//   LEVEL NODE SIZE 1
//   hostname
//
//   LEVEL THREAD SIZE <rows>
//   <label of row 0>
//   ...
//
// Single-threaded.

#include <cstdint>
#include <memory>
#include <string>

#include "OutputFile.hpp"

namespace lumoemu {

// Label buffer of the format: at most 511 characters.
constexpr size_t MAX_VSR_LABEL = 512;

struct vsr_row {
	std::string label;
	int set = 0;
};

struct vsr {
	output_file out;
	std::string path;
	int64_t nrows = 0;
	std::unique_ptr<vsr_row[]> rows;

	vsr() = default;
	vsr(const vsr &) = delete;
	vsr &operator=(const vsr &) = delete;
	~vsr();
};

// Creates (or empties) "<dir>/<name>.row".  0 or -1.
int vsr_open(vsr *r, int64_t nrows, const char *dir, const char *name);

// Labels row (from 0) once.  0 or -1.
int vsr_add(vsr *r, int64_t row, const char *label);

// Every row must be labelled; writes the file and closes it.  0 or -1.
int vsr_close(vsr *r);

} // namespace lumoemu

#endif // LUMO_EMU_VSR_HPP
