#ifndef LUMO_EMU_CLOCK_OFFSETS_HPP
#define LUMO_EMU_CLOCK_OFFSETS_HPP

// The clock-offset table: per host name, the nanoseconds to add to every
// clock of that host's streams.  Its file has a header line, then one line
// per host scanned with "%lld%s %lf %lf %lf": a row index, the host name, the
// offset and two further numbers that are kept but not used.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "EmuArgs.hpp"

namespace lumoemu {

struct system;

struct clkoff_entry {
	int64_t index = 0;
	// At most 4095 characters.
	std::string name;
	double offset = 0;
	double mean = 0;
	double stdev = 0;
};

struct clkoff {
	int nentries = 0;
	// Position in entries of each host name.
	std::unordered_map<std::string, size_t> byName;
	// In file order.
	std::vector<clkoff_entry> entries;
};

// Reads the table from args.clockOffsetFile, else from
// "<tracedir>/clock-offsets.txt" when that file exists (no file: the table
// stays empty).  0 or -1.
int load_clock_offsets(clkoff &table, const emu_args &args);

// Parses an open table file.  0 or -1.
int clkoff_load(clkoff &table, FILE *file);

// Gives every loom the offset of its host's entry and every thread stream
// its loom's offset; before the first step of any stream.  0 or -1.
int init_offsets(system &sys, const clkoff &table);

} // namespace lumoemu

#endif // LUMO_EMU_CLOCK_OFFSETS_HPP
