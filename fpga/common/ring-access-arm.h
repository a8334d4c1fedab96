/*
 * Ring accesses on 32-bit ARM, where the rings are uncached device memory.
 * Device memory does not support exclusive accesses, so a 64-bit word is
 * one ldrd or strd (single-copy atomic on the target's LPAE cores), never
 * the ldrexd/strexd loop that a 64-bit atomic compiles to.  Ordering is
 * explicit: every access is volatile (the compiler neither merges nor
 * reorders them) and the full barrier is a dmb over the whole system.
 */
#ifndef KORDO_FPGA_RING_ACCESS_ARM_H
#define KORDO_FPGA_RING_ACCESS_ARM_H

#include <stdint.h>

static inline uint64_t ringLoad64(const uint64_t *word)
{
	uint64_t value;
	__asm__ __volatile__("ldrd %Q0, %R0, [%1]" : "=&r"(value) : "r"(word) : "memory");
	return value;
}

static inline void ringStore64(uint64_t *word, uint64_t value)
{
	__asm__ __volatile__("strd %Q0, %R0, [%1]" : : "r"(value), "r"(word) : "memory");
}

static inline uint8_t ringLoad8(const uint8_t *byte)
{
	return *(const volatile uint8_t *)byte;
}

static inline void ringStore8(uint8_t *byte, uint8_t value)
{
	*(volatile uint8_t *)byte = value;
}

static inline void ringStore32(uint32_t *word, uint32_t value)
{
	*(volatile uint32_t *)word = value;
}

static inline void ringFullBarrier(void)
{
	__asm__ __volatile__("dmb sy" ::: "memory");
}

#endif /* KORDO_FPGA_RING_ACCESS_ARM_H */
