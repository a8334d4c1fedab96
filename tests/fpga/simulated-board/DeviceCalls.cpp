// The device-call layer of the test builds: every call goes to the simulated
// board, none to the system.
#include "device-calls.h"

#include "SimulatedBoard.hpp"

extern "C" {

// What tests look for to tell a binary built over the simulated board: no
// installed binary may hold it.
__attribute__((used)) const char kordoSimulatedBoardMark[] = "kordo-simulated-fpga-board";

int fpgaDeviceOpen(const char *path, int flags, mode_t mode)
{
	return simboard::Board::get().open(path, flags, mode);
}

int fpgaDeviceClose(int fd)
{
	return simboard::Board::get().close(fd);
}

ssize_t fpgaDeviceRead(int fd, void *buffer, size_t count)
{
	return simboard::Board::get().read(fd, buffer, count);
}

int fpgaDeviceIoctl(int fd, unsigned long request, void *argument)
{
	return simboard::Board::get().ioctl(fd, request, argument);
}

void *fpgaDeviceMmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
	return simboard::Board::get().mmap(address, length, protection, flags, fd, offset);
}

int fpgaDeviceMunmap(void *address, size_t length)
{
	return simboard::Board::get().munmap(address, length);
}

void *fpgaHostAllocate(size_t size)
{
	return simboard::Board::get().allocate(size);
}

void fpgaHostFree(void *pointer)
{
	simboard::Board::get().free(pointer);
}

} // extern "C"
