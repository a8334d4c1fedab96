#include "Stream.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Messages.hpp"

namespace lumoemu {

stream::~stream()
{
	if (mapping != nullptr)
		munmap(mapping, mappingLength);
}

namespace {

int check_stream_header(const stream &s)
{
	const char *path = s.obspath.c_str();
	if (s.fileSize < (int64_t) streamHeaderSize) {
		error("check_stream_header", "stream '%s': incomplete stream header", path);
		return -1;
	}

	int failed = 0;
	if (memcmp(s.data, streamMagic, 4) != 0) {
		char magic[5] = {};
		memcpy(magic, s.data, 4);
		error("check_stream_header", "stream '%s': wrong stream magic '%s' (expected '%s')", path, magic,
			streamMagic);
		failed = 1;
	}

	uint32_t version = read_u32(s.data + 4);
	if (version != streamVersion) {
		error("check_stream_header", "stream '%s': stream version mismatch %u (expected %u)", path, version,
			streamVersion);
		failed = 1;
	}
	return failed ? -1 : 0;
}

int load_stream_fd(stream &s, int fd)
{
	struct stat status;
	if (fstat(fd, &status) != 0) {
		error("load_stream_fd", "fstat failed:");
		return -1;
	}
	if (status.st_size == 0) {
		error("load_stream_fd", "stream %s is empty", s.obspath.c_str());
		return -1;
	}
	// On a 32-bit target a file can be larger than the address space; the
	// length would be cut short without this.
	if ((uint64_t) status.st_size > (uint64_t) SIZE_MAX) {
		errno = EFBIG;
		error("load_stream_fd", "mmap failed:");
		return -1;
	}
	size_t length = (size_t) status.st_size;
	// Private: nothing written to the pages could reach the file, and a
	// descriptor open for reading is enough.
	void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
	if (mapped == MAP_FAILED) {
		error("load_stream_fd", "mmap failed:");
		return -1;
	}
	s.mapping = mapped;
	s.mappingLength = length;
	s.data = static_cast<const uint8_t *>(mapped);
	s.fileSize = (int64_t) status.st_size;
	return 0;
}

// The header check and the position before the first event, on s.data.
int stream_start(stream &s)
{
	s.currentEvent = nullptr;
	if (check_stream_header(s) != 0) {
		error("load_obs", "stream has bad header: %s", s.obspath.c_str());
		return -1;
	}
	s.usableSize = s.fileSize - (int64_t) streamHeaderSize;
	s.readOffset = (int64_t) streamHeaderSize;
	if (s.usableSize == 0) {
		warning("stream '%s' has zero events", s.relpath.c_str());
		s.active = 0;
	} else {
		s.active = 1;
	}
	return 0;
}

} // namespace

int stream_load_buffer(stream &s, const uint8_t *data, int64_t size)
{
	s.data = data;
	s.fileSize = size;
	if (size == 0) {
		error("load_stream_fd", "stream %s is empty", s.obspath.c_str());
		return -1;
	}
	return stream_start(s);
}

int load_obs(stream &s)
{
	const char *path = s.obspath.c_str();
	// Non-blocking, so that a FIFO in place of the file cannot hang the load
	// (it then reads as empty); no effect on a regular file.
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0) {
		error("load_obs", "open %s failed:", path);
		return -1;
	}

	int result = 0;
	if (load_stream_fd(s, fd) != 0) {
		error("load_obs", "load_stream_fd failed for: %s", path);
		result = -1;
	} else if (stream_start(s) != 0) {
		result = -1;
	}

	if (close(fd) != 0 && result == 0) {
		error("load_obs", "close failed:");
		result = -1;
	}
	return result;
}

} // namespace lumoemu
