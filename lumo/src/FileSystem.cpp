#include "FileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Process.hpp"
#include "Report.hpp"

namespace lumo {

namespace {

int makeOne(const char *path, mode_t mode, bool mustBeNew)
{
	if (mkdir(path, mode) == 0)
		return 0;
	if (errno != EEXIST)
		return -1;
	if (mustBeNew)
		return -1;
	struct stat status;
	if (stat(path, &status) != 0)
		return -1;
	if (!S_ISDIR(status.st_mode)) {
		errno = ENOTDIR;
		return -1;
	}
	return 0;
}

} // namespace

int makePath(const char *path, mode_t mode, bool lastMustBeNew)
{
	std::string copy(path);
	while (copy.size() > 1 && copy.back() == '/')
		copy.pop_back();

	for (size_t i = 1; i < copy.size(); i++) {
		if (copy[i] != '/')
			continue;
		copy[i] = '\0';
		int result = makeOne(copy.c_str(), mode, false);
		copy[i] = '/';
		if (result != 0)
			return -1;
	}
	return makeOne(copy.c_str(), mode, lastMustBeNew);
}

int openRoot(const char *path, mode_t mode)
{
	if (makePath(path, mode, false) != 0)
		return -1;
	return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int makeDirectoryAt(int parent, const char *name, mode_t mode, bool mustBeNew)
{
	if (mkdirat(parent, name, mode) != 0 && (errno != EEXIST || mustBeNew))
		return -1;
	int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd >= 0 || errno != ENOTDIR)
		return fd;
	// O_DIRECTORY reports a link as "not a directory" too; the caller says
	// which it was.  This look is only for the message: the refusal above
	// did not depend on it.
	struct stat status;
	if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
		errno = ELOOP;
	else
		errno = ENOTDIR;
	return -1;
}

int writeAll(int fd, const void *data, size_t size)
{
	const char *bytes = static_cast<const char *>(data);
	while (size > 0) {
		ssize_t n = write(fd, bytes, size);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		if (n == 0) {
			errno = EIO;
			return -1;
		}
		bytes += n;
		size -= (size_t) n;
	}
	return 0;
}

namespace {

// Copies one file; the destination takes the source's permission bits, so
// the final tree is the one a run without a temporary directory writes.
bool copyFile(int from, int to, const char *name, const char *source, const char *destination)
{
	int in = openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (in < 0) {
		error("move_thread_to_final", "fopen(%s) failed:", source);
		return false;
	}
	struct stat status;
	mode_t mode = 0644;
	if (fstat(in, &status) == 0)
		mode = status.st_mode & 0777;
	int out = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
	if (out < 0) {
		error("move_thread_to_final", "fopen(%s) failed:", destination);
		close(in);
		return false;
	}

	bool ok = true;
	char chunk[1024];
	for (;;) {
		ssize_t n = read(in, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			error("move_thread_to_final", "read(%s) failed:", source);
			ok = false;
			break;
		}
		if (n == 0)
			break;
		if (writeAll(out, chunk, (size_t) n) != 0) {
			error("move_thread_to_final", "write(%s) failed:", destination);
			ok = false;
			break;
		}
	}
	close(in);
	if (close(out) != 0 && ok) {
		error("move_thread_to_final", "write(%s) failed:", destination);
		ok = false;
	}
	return ok;
}

} // namespace

bool moveStreamFiles(int from, const char *fromPath, int to, const char *toPath)
{
	// The stream reads its own descriptor, which closedir closes.
	int listed = openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *directory = (listed >= 0) ? fdopendir(listed) : nullptr;
	if (directory == nullptr) {
		int saved = errno;
		if (listed >= 0)
			close(listed);
		errno = saved;
		error("move_thdir_to_final", "opendir %s failed:", fromPath);
		return false;
	}
	// Names are collected first: the directory is not changed while it is
	// read.
	std::vector<std::string> names;
	// readdir returns null both at the end and on an error: only errno
	// tells them apart.
	errno = 0;
	while (struct dirent *entry = readdir(directory)) {
		if (strncmp(entry->d_name, "stream.", 7) == 0)
			names.emplace_back(entry->d_name);
		errno = 0;
	}
	if (errno != 0) {
		error("move_thdir_to_final", "readdir %s failed:", fromPath);
		closedir(directory);
		return false;
	}
	closedir(directory);

	bool ok = true;
	for (const std::string &name : names) {
		char source[pathMax];
		char destination[pathMax];
		int sourceLength = snprintf(source, sizeof(source), "%s/%s", fromPath, name.c_str());
		if (sourceLength < 0 || (size_t) sourceLength >= sizeof(source)) {
			error("move_thdir_to_final", "snprintf: path too large: %s/%s", fromPath, name.c_str());
			ok = false;
			continue;
		}
		int destinationLength = snprintf(destination, sizeof(destination), "%s/%s", toPath, name.c_str());
		if (destinationLength < 0 || (size_t) destinationLength >= sizeof(destination)) {
			error("move_thdir_to_final", "snprintf: path too large: %s/%s", toPath, name.c_str());
			ok = false;
			continue;
		}
		// A source whose copy failed is kept: it is the only copy left.
		if (!copyFile(from, to, name.c_str(), source, destination)) {
			ok = false;
			continue;
		}
		if (unlinkat(from, name.c_str(), 0) != 0) {
			error("move_thread_to_final", "remove(%s) failed:", source);
			ok = false;
		}
	}
	if (!ok)
		error("move_thdir_to_final", "errors occurred when moving the thread dir to %s", toPath);
	return ok;
}

namespace {

void warnUnlessGone(const char *path)
{
	if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST)
		return;
	warn(nullptr, "cannot remove dir %s:", path);
}

} // namespace

void removeDirectory(const char *path)
{
	if (rmdir(path) != 0)
		warnUnlessGone(path);
}

void removeDirectoryAt(int parent, const char *name, const char *path)
{
	if (unlinkat(parent, name, AT_REMOVEDIR) != 0)
		warnUnlessGone(path);
}

} // namespace lumo
