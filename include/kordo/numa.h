#ifndef KORDO_NUMA_H
#define KORDO_NUMA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bit i stands for the NUMA domain with logical index i. */
typedef uint64_t kordo_bitmask_t;

typedef enum {
	/* Every NUMA domain that holds CPUs. */
	NUMA_ALL = 0,
	/* Domains all of whose CPUs belong to the process. */
	NUMA_ALL_ACTIVE = 1,
	/* Domains with at least one CPU of the process. */
	NUMA_ANY_ACTIVE = 2
} kordo_bitmask_wildcard_t;

/* size bytes whose blocks of block_size bytes go round robin to the domains
 * of the mask while NUMA tracking is active; ordinary heap memory otherwise.
 * Release with kordo_numa_free before the runtime shuts down. */
void *kordo_numa_alloc_block_interleave(uint64_t size, const kordo_bitmask_t *bitmask, uint64_t block_size);

/* Like kordo_numa_alloc_block_interleave, but the blocks only record their
 * home domain and are not bound. */
void *kordo_numa_alloc_sentinels(uint64_t size, const kordo_bitmask_t *bitmask, uint64_t block_size);

/* Releases memory from either allocation function. */
void kordo_numa_free(void *ptr);

/* Sets the mask to 0. */
void kordo_bitmask_clearall(kordo_bitmask_t *bitmask);

/* Clears bit n; n below 64. */
void kordo_bitmask_clearbit(kordo_bitmask_t *bitmask, uint64_t n);

/* Sets the mask to every NUMA domain that holds CPUs. */
void kordo_bitmask_setall(kordo_bitmask_t *bitmask);

/* Sets bit n; n below 64. */
void kordo_bitmask_setbit(kordo_bitmask_t *bitmask, uint64_t n);

/* Sets the mask to the runtime's mask for the wildcard; any other value
 * leaves it unchanged with a warning. */
void kordo_bitmask_set_wildcard(kordo_bitmask_t *bitmask, kordo_bitmask_wildcard_t wildcard);

/* 1 when bit n is set, else 0; n below 64. */
uint64_t kordo_bitmask_isbitset(const kordo_bitmask_t *bitmask, uint64_t n);

/* The number of set bits. */
uint64_t kordo_count_setbits(const kordo_bitmask_t *bitmask);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_NUMA_H */
