#ifndef KORDO_FPGA_H
#define KORDO_FPGA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * FPGA memory and hardware-task arguments outside the task and directory
 * machinery.  Every memory function works on the first FPGA device; FPGA
 * addresses are addresses of its memory pool, widened to 64 bits with zeros.
 * Any thread, task bodies included.
 */

typedef enum {
	KORDO_FPGA_SUCCESS = 0,
	KORDO_FPGA_ERROR = 1
} kordo_fpga_stat_t;

typedef enum {
	KORDO_FPGA_DEV_TO_HOST = 0,
	KORDO_FPGA_HOST_TO_DEV = 1
} kordo_fpga_copy_t;

/* Adds an argument to the hardware task of the FPGA device environment at
 * taskHandle. */
void kordo_fpga_addArg(int index, unsigned char flags, unsigned long long value, void *taskHandle);

/* Adds num arguments, all with flags. */
void kordo_fpga_addArgs(int num, unsigned char flags, const unsigned long long *values, void *taskHandle);

/* Allocates size bytes of the pool (rounded up to its granule; a size of 0
 * takes one granule) and stores their address, or 0, at fpga_addr.
 * KORDO_FPGA_ERROR without an FPGA device, without room, or for a size that
 * does not fit in 32 bits. */
kordo_fpga_stat_t kordo_fpga_malloc(uint64_t size, uint64_t *fpga_addr);

/* KORDO_FPGA_ERROR when fpga_addr is not a live allocation, or without an
 * FPGA device. */
kordo_fpga_stat_t kordo_fpga_free(uint64_t fpga_addr);

/* Blocking copy of size bytes between usr_ptr and the pool at fpga_addr:
 * KORDO_FPGA_HOST_TO_DEV copies in, any other value out.  A copy that
 * leaves the pool, does not fit in 32 bits or finds no FPGA device ends the
 * program with an error. */
kordo_fpga_stat_t kordo_fpga_memcpy(void *usr_ptr, uint64_t fpga_addr, uint64_t size, kordo_fpga_copy_t copy_type);

/* Not supported: KORDO_FPGA_ERROR. */
kordo_fpga_stat_t kordo_fpga_memcpy_wideport_in(void *dst, const unsigned long long addr, const unsigned int num_elems);
kordo_fpga_stat_t kordo_fpga_memcpy_wideport_out(void *dst, const unsigned long long addr, const unsigned int num_elems);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_H */
