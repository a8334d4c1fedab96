/*
 * Exposes NUMAManager's allocation and bitmask operations to C, one call each. There is no state,
 * lock or argument check here, so null pointers and bit numbers reach the manager exactly as the
 * program passed them.
 */
#include "kordo/numa.h"
#include "memory/numa/NUMAManager.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

extern "C" {

KORDO_EXPORT void *kordo_numa_alloc_block_interleave(uint64_t size, const kordo_bitmask_t *bitmask, uint64_t block_size)
{
	// The casts keep the full value where size_t has 64 bits; a narrower size_t would drop the
	// high bits without notice.
	return NUMAManager::alloc((size_t) size, bitmask, (size_t) block_size);
}

KORDO_EXPORT void *kordo_numa_alloc_sentinels(uint64_t size, const kordo_bitmask_t *bitmask, uint64_t block_size)
{
	return NUMAManager::allocSentinels((size_t) size, bitmask, (size_t) block_size);
}

KORDO_EXPORT void kordo_numa_free(void *ptr)
{
	NUMAManager::free(ptr);
}

KORDO_EXPORT void kordo_bitmask_clearall(kordo_bitmask_t *bitmask)
{
	NUMAManager::clearAll(bitmask);
}

KORDO_EXPORT void kordo_bitmask_clearbit(kordo_bitmask_t *bitmask, uint64_t n)
{
	NUMAManager::clearBit(bitmask, n);
}

KORDO_EXPORT void kordo_bitmask_setall(kordo_bitmask_t *bitmask)
{
	NUMAManager::setAll(bitmask);
}

KORDO_EXPORT void kordo_bitmask_setbit(kordo_bitmask_t *bitmask, uint64_t n)
{
	// n is a bit number and not a mask: 3 refers to the bit with value 8.
	NUMAManager::setBit(bitmask, n);
}

KORDO_EXPORT void kordo_bitmask_set_wildcard(kordo_bitmask_t *bitmask, kordo_bitmask_wildcard_t wildcard)
{
	NUMAManager::setWildcard(bitmask, wildcard);
}

KORDO_EXPORT uint64_t kordo_bitmask_isbitset(const kordo_bitmask_t *bitmask, uint64_t n)
{
	return NUMAManager::isBitSet(bitmask, n);
}

KORDO_EXPORT uint64_t kordo_count_setbits(const kordo_bitmask_t *bitmask)
{
	return NUMAManager::countEnabledBits(bitmask);
}

}
