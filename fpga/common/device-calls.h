/*
 * The device-call layer: the only calls that FPGA user code makes on the
 * driver's device files, and the allocations it makes for its own tables.
 *
 * Two implementations answer these declarations, chosen when a binary is
 * linked, never at run time:
 * - device-calls.cpp, linked into everything that is installed: the system
 *   calls themselves.  A device is opened by the literal path its caller
 *   passes (device-files.h); no environment variable, option or prefix can
 *   redirect it.
 * - the simulated board of the tests, which the same objects link in test
 *   builds.  It answers every call from an in-process model and can make any
 *   of them fail.
 *
 * Each function behaves as the system call it names: a negative result (or
 * MAP_FAILED, or a null pointer) with errno set on failure.  Thread-safe.
 * Hidden, so that a shared library's calls bind to its own copy and no
 * other object of the process can stand in for them.
 */
#ifndef KORDO_FPGA_DEVICE_CALLS_H
#define KORDO_FPGA_DEVICE_CALLS_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FPGA_DEVICE_CALL __attribute__((visibility("hidden")))

/* open(2) with O_CLOEXEC added: FPGA descriptors never reach a child program. */
FPGA_DEVICE_CALL int fpgaDeviceOpen(const char *path, int flags, mode_t mode);
FPGA_DEVICE_CALL int fpgaDeviceClose(int fd);
FPGA_DEVICE_CALL ssize_t fpgaDeviceRead(int fd, void *buffer, size_t count);
/* ioctl(2) with one pointer argument, which every request of the driver takes. */
FPGA_DEVICE_CALL int fpgaDeviceIoctl(int fd, unsigned long request, void *argument);
FPGA_DEVICE_CALL void *fpgaDeviceMmap(void *address, size_t length, int protection, int flags, int fd,
	off_t offset);
FPGA_DEVICE_CALL int fpgaDeviceMunmap(void *address, size_t length);

/*
 * malloc and free for the tables and buffers that FPGA code keeps for itself,
 * so that a test can make each of those allocations fail as well.
 */
FPGA_DEVICE_CALL void *fpgaHostAllocate(size_t size);
FPGA_DEVICE_CALL void fpgaHostFree(void *pointer);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_DEVICE_CALLS_H */
