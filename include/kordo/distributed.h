#ifndef KORDO_DISTRIBUTED_H
#define KORDO_DISTRIBUTED_H

/*
 * Memory distributed over the FPGA devices.  A host address is mapped once
 * with kordo_dist_map_address (one device copy per FPGA); the copies move
 * bytes between the host range and the device copies and return when every
 * transfer has completed.  A task whose implementation is for
 * kordo_broadcaster_device runs once on every FPGA, each instance on that
 * device's copies of its symbols (each mapped at the start of the symbol's
 * access), and finishes when all have.  Do not map or unmap an address
 * while another thread copies it or a task uses it.  These end the process
 * with an error naming the function: an address that is not mapped, a
 * device number outside 0 to kordo_dist_num_devices() - 1, and bytes
 * outside a device copy.  Without FPGA devices kordo_dist_num_devices is 0
 * and every other function ends the process with an error.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One copy of a vector copy. */
typedef struct kordo_dist_memcpy_info_t {
	uint64_t size;
	uint64_t sendOffset;
	uint64_t recvOffset;
	int devId;
} kordo_dist_memcpy_info_t;

typedef enum {
	/* Host to devices. */
	KORDO_DIST_COPY_TO = 0,
	/* Devices to host. */
	KORDO_DIST_COPY_FROM = 1
} kordo_dist_copy_dir_t;

/* The number of FPGA devices. */
int kordo_dist_num_devices(void);

/* Allocates size bytes on every device for address (an earlier mapping of
 * it is freed first); out of device memory ends the process with "Device
 * Allocation: Out of space in device memory". */
void kordo_dist_map_address(const void *address, uint64_t size);
/* Frees the device copies of a mapped address. */
void kordo_dist_unmap_address(const void *address);

/* Host [address + srcOffset, + size) to every device copy at + dstOffset. */
void kordo_dist_memcpy_to_all(const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);
/* Device i receives host [address + sendOffset + i * size, + size) at its
 * copy + recvOffset. */
void kordo_dist_scatter(const void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset);
/* Device i receives sizes[i] bytes from address + sendOffsets[i] at its
 * copy + recvOffsets[i]; one element per device. */
void kordo_dist_scatterv(const void *address, const uint64_t *sizes, const uint64_t *sendOffsets, const uint64_t *recvOffsets);
/* Host address + recvOffset + i * size receives size bytes from device i's
 * copy + sendOffset. */
void kordo_dist_gather(void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset);
/* size bytes from host address + srcOffset to device dev_id's copy +
 * dstOffset, and back from device dev_id's copy + srcOffset to host address
 * + dstOffset. */
void kordo_dist_memcpy_to_device(int dev_id, const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);
void kordo_dist_memcpy_from_device(int dev_id, void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);
/* vector_len copies of v: KORDO_DIST_COPY_TO from host address + sendOffset
 * to device devId's copy + recvOffset, KORDO_DIST_COPY_FROM from that copy
 * + sendOffset to host address + recvOffset. */
void kordo_dist_memcpy_vector(void *address, int vector_len, kordo_dist_memcpy_info_t *v, kordo_dist_copy_dir_t dir);

/* The FPGA link interface is for code that runs on the FPGA: called on the
 * host, each function ends the process with "You shouldn't call FARLI from
 * CPU". */
void FARLI_Send(const void *data, uint64_t size, int destination, int tag, int numDeps, const uint64_t *deps);
void FARLI_Recv(void *data, uint64_t size, int source, int tag, int numDeps, const uint64_t *deps);
void FARLI_Allgather(void *data, uint64_t size);
void FARLI_Bcast(void *data, uint64_t size, int root);
int FARLI_Comm_rank(void);
int FARLI_Comm_size(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DISTRIBUTED_H */
