#ifndef LUMO_FILE_SYSTEM_HPP
#define LUMO_FILE_SYSTEM_HPP

#include <cstddef>
#include <sys/types.h>

namespace lumo {

// Creates every missing directory of path with mode (less the umask).  An
// existing directory is accepted, an existing non-directory fails with
// ENOTDIR; with lastMustBeNew the last component must not exist (EEXIST).
// Symbolic links on the way are followed.  Returns 0, or -1 with errno set.
int makePath(const char *path, mode_t mode, bool lastMustBeNew);

// Opens a trace root, creating it with makePath first.  The root is the
// user's choice of place, so a symbolic link there is followed.  Returns the
// descriptor, or -1 with errno set.
int openRoot(const char *path, mode_t mode);

// Creates directory name (one component) in the directory parent and opens
// it, never through a symbolic link: everything the library creates below a
// root is reached through descriptors, so no link planted on the way is
// followed, whenever it appears.  An existing directory is accepted unless
// mustBeNew (EEXIST); an existing entry that is a symbolic link fails with
// ELOOP, any other non-directory with ENOTDIR.  Returns the descriptor, or -1
// with errno set.
int makeDirectoryAt(int parent, const char *name, mode_t mode, bool mustBeNew);

// Writes size bytes, continuing after short writes.  Returns 0, or -1 with
// errno set.
int writeAll(int fd, const void *data, size_t size);

// Copies every file of the directory open as from whose name begins with
// "stream." into the directory open as to and removes it from from; the
// paths name the two in messages.  Each failure is reported at level ERROR
// and the next file is tried.  Returns false when anything failed.
bool moveStreamFiles(int from, const char *fromPath, int to, const char *toPath);

// Removes an empty directory; a failure other than "missing" or "not empty"
// is a warning.
void removeDirectory(const char *path);

// The same for directory name in the directory parent; path names it in the
// warning.
void removeDirectoryAt(int parent, const char *name, const char *path);

} // namespace lumo

#endif // LUMO_FILE_SYSTEM_HPP
