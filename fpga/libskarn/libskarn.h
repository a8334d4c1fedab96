/*
 * libskarn: FPGA-visible memory.  Pinned, physically contiguous DMA buffers
 * that the varda_fpga driver allocates when its memory device is mapped,
 * each with the DMA address accelerators reach it by; CPU copies through
 * the mapping (the asynchronous forms complete at once); the free-running
 * hardware counter.
 *
 * Threads: every function may be called from any thread once skarnInit has
 * returned.  skarnInit and skarnFini are reference counted; a second
 * skarnInit waits for a first one still running and answers its result.
 * Copies into distinct buffers, or distinct parts of one, may run at once;
 * the caller orders copies into the same bytes.
 *
 * Failures are statuses; the allocation and release paths also print the
 * system error line ("message: error text") on standard error.
 */
#ifndef KORDO_LIBSKARN_H
#define KORDO_LIBSKARN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	SKARN_SUCCESS = 0,
	SKARN_ERROR = 1,
	/* Part of the interface; never returned. */
	SKARN_PENDING = 2,
	SKARN_EINVAL = 3,
	SKARN_ENOMEM = 4,
	SKARN_EACCES = 5,
	SKARN_ENOENT = 6,
	SKARN_ENOSYS = 7
} skarn_status;

typedef enum {
	/* User memory into the buffer. */
	SKARN_TO_DEVICE = 0,
	/* The buffer into user memory. */
	SKARN_FROM_DEVICE = 1,
	/* Not supported: SKARN_ENOSYS. */
	SKARN_DEVICE_TO_DEVICE = 2
} skarn_dir;

/* A buffer; owned by the caller from allocation to skarnFree. */
typedef void *skarn_buf_handle;
/* Always 0: copies complete at once. */
typedef unsigned long skarn_transfer_handle;

/* SKARN_ENOENT, SKARN_EACCES or SKARN_ERROR when the memory device cannot be opened. */
skarn_status skarnInit(void);
/* Drops one reference; the last closes the memory device.  SKARN_SUCCESS,
 * also when there is no reference to drop (then nothing changes). */
skarn_status skarnFini(void);

/* Stores 1.  SKARN_EINVAL for a null pointer. */
skarn_status skarnGetNumDevices(int *numDevices);
/* Accepted and ignored. */
skarn_status skarnSetMemorySizes(const uint32_t *sizes);
skarn_status skarnSetMemorySize(int devId, uint32_t size);

/*
 * A buffer of len bytes (below 2 GiB; SKARN_EINVAL for more, or for a null
 * pointer): its address in *buffer and its handle in *handle.
 * SKARN_ENOMEM when the driver cannot give the memory; SKARN_ERROR when its
 * handle or DMA address cannot be had, and then nothing is left mapped and
 * both outputs are null.
 */
skarn_status skarnAllocateHost(int devId, void **buffer, skarn_buf_handle *handle, size_t len);
/* The same, for a buffer reached only through copies. */
skarn_status skarnAllocate(int devId, skarn_buf_handle *handle, size_t len);
/* Releases the buffer and the handle (the handle in every case); SKARN_EINVAL for null. */
skarn_status skarnFree(skarn_buf_handle handle);
/* The buffer's DMA address.  SKARN_EINVAL for a null argument. */
skarn_status skarnGetDeviceAddress(skarn_buf_handle buffer, unsigned long *address);

/*
 * Copies len bytes between usr and the buffer at offset; the caller keeps
 * offset + len inside the buffer.  SKARN_EINVAL for a null argument or an
 * unknown direction, SKARN_ENOSYS for SKARN_DEVICE_TO_DEVICE.
 */
skarn_status skarnMemcpy(void *usr, skarn_buf_handle buffer, size_t len, size_t offset, skarn_dir mode);
skarn_status skarnMemcpyAsync(void *usr, skarn_buf_handle buffer, size_t len, size_t offset, skarn_dir mode,
	skarn_transfer_handle *transfer);
skarn_status skarnTestTransfer(skarn_transfer_handle *transfer);
skarn_status skarnWaitTransfer(skarn_transfer_handle *transfer);

/* Opens the counter device unless it is open: SKARN_ENOENT, SKARN_EACCES, SKARN_ERROR. */
skarn_status skarnInitHWInstrumentation(void);
skarn_status skarnFiniHWInstrumentation(void);
/* Non-zero while the counter device is open. */
int skarnInstrumentationEnabled(void);
/* The counter's value: SKARN_ENOENT while the counter device is closed,
 * SKARN_ERROR when the read fails, SKARN_EINVAL for a null pointer. */
skarn_status skarnGetDeviceTime(int devId, uint64_t *time);
/* The counter's physical address; 0 when closed or when the request fails. */
uint64_t skarnGetInstrumentationTimerAddr(int devid);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LIBSKARN_H */
