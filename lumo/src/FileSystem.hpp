#ifndef LUMO_FILE_SYSTEM_HPP
#define LUMO_FILE_SYSTEM_HPP

#include <cstddef>
#include <sys/types.h>

namespace lumo {

// Creates every missing directory of path with mode (less the umask).  An
// existing directory is accepted, an existing non-directory fails with
// ENOTDIR; with lastMustBeNew the last component must not exist (EEXIST).
// Returns 0, or -1 with errno set.
int makePath(const char *path, mode_t mode, bool lastMustBeNew);

// Writes size bytes, continuing after short writes.  Returns 0, or -1 with
// errno set.
int writeAll(int fd, const void *data, size_t size);

// Copies every file of directory from whose name begins with "stream." into
// directory to and removes it from from.  Each failure is reported at level
// ERROR and the next file is tried.  Returns false when anything failed.
bool moveStreamFiles(const char *from, const char *to);

// Removes an empty directory; a failure other than "missing" or "not empty"
// is a warning.
void removeDirectory(const char *path);

} // namespace lumo

#endif // LUMO_FILE_SYSTEM_HPP
