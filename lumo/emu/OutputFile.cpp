#include "OutputFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumoemu {

namespace {

int fail_fd(int fd, int error)
{
	close(fd);
	errno = error;
	return -1;
}

// The descriptor of the emptied file, or -1 with errno set.
int open_truncated(int dirfd, const char *name)
{
	// Not O_TRUNC: the file is emptied only once it is known to be ours
	// alone.  Non-blocking, so that a FIFO cannot hang the open.
	int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
	if (fd < 0)
		return -1;
	struct stat status;
	if (fstat(fd, &status) != 0)
		return fail_fd(fd, errno);
	if (!S_ISREG(status.st_mode))
		return fail_fd(fd, EINVAL);
	if (status.st_nlink > 1)
		return fail_fd(fd, EMLINK);
	if (ftruncate(fd, 0) != 0)
		return fail_fd(fd, errno);
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
		return fail_fd(fd, errno);
	return fd;
}

} // namespace

int output_open(output_file &out, int dirfd, const char *name, size_t bufferSize)
{
	int fd = open_truncated(dirfd, name);
	if (fd < 0)
		return -1;
	char *buffer = static_cast<char *>(malloc(bufferSize));
	if (buffer == nullptr)
		return fail_fd(fd, ENOMEM);
	FILE *f = fdopen(fd, "w");
	if (f == nullptr) {
		int saved = errno;
		free(buffer);
		return fail_fd(fd, saved);
	}
	if (setvbuf(f, buffer, _IOFBF, bufferSize) != 0) {
		fclose(f);
		free(buffer);
		errno = ENOMEM;
		return -1;
	}
	out.f = f;
	out.buffer = buffer;
	return 0;
}

int output_close(output_file &out)
{
	if (out.f == nullptr)
		return 0;
	int result = 0;
	int saved = 0;
	if (fflush(out.f) != 0) {
		saved = errno;
		result = -1;
	} else if (ferror(out.f)) {
		// An earlier write failed; its errno is long gone.
		saved = EIO;
		result = -1;
	}
	if (fclose(out.f) != 0 && result == 0) {
		saved = errno;
		result = -1;
	}
	free(out.buffer);
	out.f = nullptr;
	out.buffer = nullptr;
	if (result != 0)
		errno = saved;
	return result;
}

std::string output_label(const char *label)
{
	std::string line(label);
	for (char &c : line)
		if (c == '\n' || c == '\r')
			c = ' ';
	return line;
}

void output_discard(output_file &out)
{
	int saved = errno;
	output_close(out);
	errno = saved;
}

} // namespace lumoemu
