#ifndef LUMO_EMU_OUTPUT_FILE_HPP
#define LUMO_EMU_OUTPUT_FILE_HPP

// The files the emulator writes into a trace directory, which may have come
// from someone else.  A file is created, or an existing one emptied, without
// following a symbolic link in its last component, and only a regular file
// with a single name is emptied: a link, or a hard link, planted as
// "cpu.vst" would otherwise send the writes to any file the user may write.
// The folders above the file are the user's choice and are followed.
//
// Each file goes through a C stream with a buffer of the size asked for (the
// body of a big trace runs to gigabytes).  Write errors are sticky in the
// stream and reported by output_close.

#include <cstddef>
#include <cstdio>
#include <string>

namespace lumoemu {

constexpr size_t OUTPUT_BODY_BUFFER = 1 << 20;
constexpr size_t OUTPUT_SMALL_BUFFER = 64 << 10;

struct output_file {
	FILE *f = nullptr;
	char *buffer = nullptr;
};

// Creates or empties name in the folder open as dirfd (AT_FDCWD: the
// working folder, so name may be a path whose last component is not
// followed) and opens it for writing.  A symbolic link fails with ELOOP, a
// hard link with EMLINK, a file that is not a regular file with EINVAL (a
// FIFO without a reader with ENXIO: the open never blocks).  0, or -1 with
// errno set.
int output_open(output_file &out, int dirfd, const char *name, size_t bufferSize);

// Flushes and closes: 0, or -1 with errno set when anything written since
// the open was lost.  Closing a closed file does nothing.
int output_close(output_file &out);

// Closes without caring about the result (cleanup after another failure).
void output_discard(output_file &out);

// A label as the line-based files store it: a line break in it would end
// the line early and turn the rest into a record, a row or a type of its
// own, so each '\n' and '\r' becomes a blank.  Labels may come from a
// trace's metadata.
std::string output_label(const char *label);

} // namespace lumoemu

#endif // LUMO_EMU_OUTPUT_FILE_HPP
