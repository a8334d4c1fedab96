#ifndef LUMO_EMU_MIRTU_INFO_HPP
#define LUMO_EMU_MIRTU_INFO_HPP

// The FPGA task-library information table (option -x): the accelerators of
// a bitstream, each instance an entry {name, instance number from 1}, used to
// label the thread rows of accelerator threads.
//
// The file has a header line, then lines scanned with "%*s %u %s %*d": a
// word, the number of instances n, the accelerator name, a number.  A line
// appends n entries of that name, numbered 1 to n.  The table holds
// mirtuInfoMax entries of names up to mirtuNameMax characters: a longer
// name, or a line that would take the table past its size, is an error that
// names the line (counted from 1, the header being line 1), and the table
// is never written past its end.  A line that does not yield both the count
// and the name (a blank line, a comment) adds nothing, like a count of 0.

#include <cstddef>

namespace lumoemu {

constexpr int mirtuInfoMax = 128;
constexpr size_t mirtuNameMax = 127;

struct mirtu_info_entry {
	char name[mirtuNameMax + 1];
	int instance;
};

struct mirtu_info {
	mirtu_info_entry entries[mirtuInfoMax];
	int nentries;
};

// Fills info from the file at path: 0; -1 after a message for an entry that
// does not fit; 1, with no message, when the file cannot be opened or has no
// first line (the emulator then ends with status 1).
int mirtu_info_load(mirtu_info &info, const char *path);

} // namespace lumoemu

#endif // LUMO_EMU_MIRTU_INFO_HPP
