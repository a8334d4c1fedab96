// libskarn over the driver's memory and counter devices, reached only
// through the device-call layer.
#include "libskarn.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>

#include "device-calls.h"
#include "device-files.h"
#include "skarn-copy.hpp"

namespace {

enum alloc_type_t { ALLOC_HOST = 0, ALLOC_DEVICE = 1 };

struct alloc_info_t {
	alloc_type_t type;
	//! The driver's handle of the kernel buffer (a 32-bit word, widened).
	unsigned long handle;
	void *ptr;
	//! The 32-bit DMA address, widened.
	unsigned long devAddr;
};

// The release request answers the size in an int: a buffer of 2 GiB or more
// would be released but reported as failed and never unmapped.
constexpr size_t LargestBuffer = size_t(INT_MAX);

//! Descriptor of the memory device; -1 while closed.  Written under
//! _lifeLock, read by allocations, which happen only while it is open.
int _fd = -1;
//! Descriptor of the counter device; -1 while closed.  Atomic: the
//! instrumentation calls may race with a reader of the counter.
int _instr_fd = -1;
//! Serialises a mapping and the query of the buffer it made: the driver
//! answers the last buffer of the process.
std::mutex _allocateMutex;
//! The reference count, and what serialises skarnInit and skarnFini, so
//! that a second init waits for the first one's result.
unsigned _open_cnt = 0;
std::mutex _lifeLock;
//! Serialises opening and closing of the counter device.
std::mutex _instrLock;

void systemError(const char *message)
{
	fprintf(stderr, "%s: %s\n", message, strerror(errno));
}

skarn_status openError(int error)
{
	switch (error) {
	case ENOENT:
		return SKARN_ENOENT;
	case EACCES:
		return SKARN_EACCES;
	default:
		return SKARN_ERROR;
	}
}

int counterDescriptor()
{
	return __atomic_load_n(&_instr_fd, __ATOMIC_ACQUIRE);
}

//! Releases a kernel buffer whose DMA address could not be had, keeping the
//! caller's errno for its message.
void dropBuffer(void *address, size_t len, uint32_t handle)
{
	const int saved = errno;
	fpgaDeviceMunmap(address, len);
	uint32_t word = handle;
	fpgaDeviceIoctl(_fd, SKARNMEM_RELEASE_KERN_BUFF, &word);
	errno = saved;
}

skarn_status allocate(alloc_type_t type, void **buffer, skarn_buf_handle *handle, size_t len)
{
	if (handle == nullptr)
		return SKARN_EINVAL;
	*handle = nullptr;
	if (buffer != nullptr)
		*buffer = nullptr;
	if (len > LargestBuffer)
		return SKARN_EINVAL;

	void *address;
	uint32_t kernelHandle = 0;
	{
		std::lock_guard<std::mutex> guard(_allocateMutex);
		address = fpgaDeviceMmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, 0);
		if (address == MAP_FAILED)
			return SKARN_ENOMEM;
		if (fpgaDeviceIoctl(_fd, SKARNMEM_GET_LAST_KERN_BUFF, &kernelHandle) < 0) {
			systemError("Error allocating pinned memory");
			fpgaDeviceMunmap(address, len);
			return SKARN_ERROR;
		}
	}

	uint32_t word = kernelHandle;
	if (fpgaDeviceIoctl(_fd, SKARNMEM_GET_DMA_ADDRESS, &word) < 0) {
		systemError("Error getting DMA address");
		dropBuffer(address, len, kernelHandle);
		return SKARN_ERROR;
	}
	auto *info = static_cast<alloc_info_t *>(fpgaHostAllocate(sizeof(alloc_info_t)));
	if (info == nullptr) {
		dropBuffer(address, len, kernelHandle);
		return SKARN_ENOMEM;
	}
	*info = alloc_info_t{type, kernelHandle, address, word};
	*handle = info;
	if (buffer != nullptr)
		*buffer = address;
	return SKARN_SUCCESS;
}

} // namespace

extern "C" {

skarn_status skarnInit(void)
{
	std::lock_guard<std::mutex> guard(_lifeLock);
	if (_open_cnt > 0) {
		++_open_cnt;
		return SKARN_SUCCESS;
	}
	{
		std::lock_guard<std::mutex> instr(_instrLock);
		__atomic_store_n(&_instr_fd, -1, __ATOMIC_RELEASE);
	}
	const int fd = fpgaDeviceOpen(VARDA_FPGA_SKARN_MEM_FILE, O_RDWR, 0);
	if (fd < 0)
		return openError(errno);
	_fd = fd;
	_open_cnt = 1;
	return SKARN_SUCCESS;
}

skarn_status skarnFini(void)
{
	std::lock_guard<std::mutex> guard(_lifeLock);
	if (_open_cnt == 0)
		return SKARN_SUCCESS;
	if (--_open_cnt == 0) {
		fpgaDeviceClose(_fd);
		_fd = -1;
	}
	return SKARN_SUCCESS;
}

skarn_status skarnGetNumDevices(int *numDevices)
{
	if (numDevices == nullptr)
		return SKARN_EINVAL;
	*numDevices = 1;
	return SKARN_SUCCESS;
}

skarn_status skarnSetMemorySizes(const uint32_t *)
{
	return SKARN_SUCCESS;
}

skarn_status skarnSetMemorySize(int, uint32_t)
{
	return SKARN_SUCCESS;
}

skarn_status skarnAllocateHost(int, void **buffer, skarn_buf_handle *handle, size_t len)
{
	if (buffer == nullptr)
		return SKARN_EINVAL;
	return allocate(ALLOC_HOST, buffer, handle, len);
}

skarn_status skarnAllocate(int, skarn_buf_handle *handle, size_t len)
{
	return allocate(ALLOC_DEVICE, nullptr, handle, len);
}

skarn_status skarnFree(skarn_buf_handle handle)
{
	if (handle == nullptr)
		return SKARN_EINVAL;
	auto *info = static_cast<alloc_info_t *>(handle);
	skarn_status status = SKARN_SUCCESS;
	uint32_t word = static_cast<uint32_t>(info->handle);
	const int size = fpgaDeviceIoctl(_fd, SKARNMEM_RELEASE_KERN_BUFF, &word);
	if (size <= 0) {
		systemError("Could not release pinned buffer");
		status = SKARN_ERROR;
	} else if (fpgaDeviceMunmap(info->ptr, static_cast<size_t>(size)) != 0) {
		systemError("Failed to unmap pinned buffer");
		status = SKARN_ERROR;
	}
	fpgaHostFree(info);
	return status;
}

skarn_status skarnGetDeviceAddress(skarn_buf_handle buffer, unsigned long *address)
{
	if (buffer == nullptr || address == nullptr)
		return SKARN_EINVAL;
	*address = static_cast<alloc_info_t *>(buffer)->devAddr;
	return SKARN_SUCCESS;
}

skarn_status skarnMemcpy(void *usr, skarn_buf_handle buffer, size_t len, size_t offset, skarn_dir mode)
{
	if (mode == SKARN_DEVICE_TO_DEVICE)
		return SKARN_ENOSYS;
	if (usr == nullptr || buffer == nullptr || (mode != SKARN_TO_DEVICE && mode != SKARN_FROM_DEVICE))
		return SKARN_EINVAL;
	uint8_t *bytes = static_cast<uint8_t *>(static_cast<alloc_info_t *>(buffer)->ptr) + offset;
	skarn::DirectAccess access;
	if (mode == SKARN_TO_DEVICE)
		skarn::copyToBuffer(bytes, static_cast<const uint8_t *>(usr), len, access);
	else
		skarn::copyFromBuffer(static_cast<uint8_t *>(usr), bytes, len, access);
	return SKARN_SUCCESS;
}

skarn_status skarnMemcpyAsync(void *usr, skarn_buf_handle buffer, size_t len, size_t offset, skarn_dir mode,
	skarn_transfer_handle *transfer)
{
	if (transfer != nullptr)
		*transfer = 0;
	return skarnMemcpy(usr, buffer, len, offset, mode);
}

skarn_status skarnTestTransfer(skarn_transfer_handle *)
{
	return SKARN_SUCCESS;
}

skarn_status skarnWaitTransfer(skarn_transfer_handle *)
{
	return SKARN_SUCCESS;
}

skarn_status skarnInitHWInstrumentation(void)
{
	std::lock_guard<std::mutex> guard(_instrLock);
	if (counterDescriptor() >= 0)
		return SKARN_SUCCESS;
	const int fd = fpgaDeviceOpen(VARDA_FPGA_HWCOUNTER_FILE, O_RDONLY, 0);
	if (fd < 0)
		return openError(errno);
	// Release: pairs with the acquire load of readers that then use fd.
	__atomic_store_n(&_instr_fd, fd, __ATOMIC_RELEASE);
	return SKARN_SUCCESS;
}

skarn_status skarnFiniHWInstrumentation(void)
{
	std::lock_guard<std::mutex> guard(_instrLock);
	const int fd = counterDescriptor();
	if (fd >= 0) {
		__atomic_store_n(&_instr_fd, -1, __ATOMIC_RELEASE);
		fpgaDeviceClose(fd);
	}
	return SKARN_SUCCESS;
}

int skarnInstrumentationEnabled(void)
{
	return counterDescriptor() >= 0;
}

skarn_status skarnGetDeviceTime(int, uint64_t *time)
{
	if (time == nullptr)
		return SKARN_EINVAL;
	const int fd = counterDescriptor();
	if (fd < 0)
		return SKARN_ENOENT;
	uint64_t value;
	if (fpgaDeviceRead(fd, &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value)))
		return SKARN_ERROR;
	*time = value;
	return SKARN_SUCCESS;
}

uint64_t skarnGetInstrumentationTimerAddr(int)
{
	const int fd = counterDescriptor();
	if (fd < 0)
		return 0;
	uint32_t address = 0;
	if (fpgaDeviceIoctl(fd, HWCOUNTER_GET_ADDR, &address) < 0) {
		systemError("Could not get instrumentation address");
		return 0;
	}
	return address;
}

} // extern "C"
