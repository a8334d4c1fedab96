/*
 * Creates the memfd, sizes it and then maps it, in that order because touching a page past the
 * file's end would raise SIGBUS; a step that fails aborts with errno's text.
 */
#include "SimulatedMemory.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace simboard {

namespace {

[[noreturn]] void fail(const char *what)
{
	fprintf(stderr, "simulated board: %s: %s\n", what, strerror(errno));
	abort();
}

} // namespace

SimulatedMemory::SimulatedMemory(size_t size)
{
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	// Size 0 still gets one page, as mmap refuses a zero length; with 4096-byte pages, 4097
	// becomes 8192.
	_size = (size == 0 ? page : (size + page - 1) / page * page);
	_fd = memfd_create("kordo-simulated-fpga-memory", MFD_CLOEXEC);
	if (_fd < 0)
		fail("memfd_create");
	if (ftruncate(_fd, static_cast<off_t>(_size)) != 0)
		fail("ftruncate");
	void *data = ::mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, 0);
	if (data == MAP_FAILED)
		fail("mmap");
	_data = static_cast<uint8_t *>(data);
}

SimulatedMemory::~SimulatedMemory()
{
	::munmap(_data, _size);
	::close(_fd);
}

} // namespace simboard
