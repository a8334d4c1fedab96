/*
 * Accesses of the task library to the hardware runtime's rings and reset
 * register, which are FPGA memory mapped into the process.  One header per
 * architecture gives:
 *
 *   ringLoad64(p), ringStore64(p, v)   one 64-bit access, never split and
 *                                      never an exclusive pair
 *   ringLoad8(p), ringStore8(p, v)     one byte (the valid byte of a header)
 *   ringStore32(p, v)                  the reset register
 *   ringFullBarrier()                  a full memory barrier
 *
 * Words are little-endian on both targets, as the rings are.
 */
#ifndef KORDO_FPGA_RING_ACCESS_H
#define KORDO_FPGA_RING_ACCESS_H

#if defined(__arm__)
#include "ring-access-arm.h"
#elif defined(__x86_64__) || defined(__i386__)
#include "ring-access-x86.h"
#else
#error "no ring accesses for this architecture"
#endif

#endif /* KORDO_FPGA_RING_ACCESS_H */
