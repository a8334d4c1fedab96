// The device-call layer of the installed binaries: the system calls.
#include "device-calls.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {

int fpgaDeviceOpen(const char *path, int flags, mode_t mode)
{
	return open(path, flags | O_CLOEXEC, mode);
}

int fpgaDeviceClose(int fd)
{
	return close(fd);
}

ssize_t fpgaDeviceRead(int fd, void *buffer, size_t count)
{
	// One call without a retry: an interrupted or short read reaches the caller, who must compare
	// the result with count.
	return read(fd, buffer, count);
}

int fpgaDeviceIoctl(int fd, unsigned long request, void *argument)
{
	return ioctl(fd, request, argument);
}

void *fpgaDeviceMmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
	// The mapping outlives fd, so mapDevice can close the descriptor straight after this call.
	return mmap(address, length, protection, flags, fd, offset);
}

int fpgaDeviceMunmap(void *address, size_t length)
{
	// Whole pages go: a length of 4, as for the reset register, unmaps its full page.
	return munmap(address, length);
}

void *fpgaHostAllocate(size_t size)
{
	return malloc(size);
}

void fpgaHostFree(void *pointer)
{
	// Null does nothing, which teardown relies on after a partial initialisation.
	free(pointer);
}

} // extern "C"
