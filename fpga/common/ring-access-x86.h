/*
 * Ring accesses on x86, where the rings are ordinary memory shared with the
 * simulated board's hardware model, a thread of the same process.
 *
 * Loads and stores are relaxed atomic ones: on x86 they are plain moves,
 * and the model's concurrent accesses are no data race.  The order comes
 * from the full barriers alone, as on the target.
 *
 * A full barrier is a sequentially consistent read-modify-write of one word
 * of the process (a locked add, as full a barrier as mfence) rather than a
 * fence: ThreadSanitizer follows neither fences nor two mappings of one
 * memory (the library's and the model's views of a ring are different
 * addresses), but it does follow a chain of read-modify-writes of one word.
 * Every barrier of the library and of the model is one, so each hand-over
 * that the protocol orders with a barrier is also one that it sees.
 */
#ifndef KORDO_FPGA_RING_ACCESS_X86_H
#define KORDO_FPGA_RING_ACCESS_X86_H

#include <stdint.h>

/* One per linked object (weak, hidden): the library's and, in a test, the
 * model's barriers meet on it. */
__attribute__((weak, visibility("hidden"))) unsigned fpgaRingBarrierWord = 0;

static inline uint64_t ringLoad64(const uint64_t *word)
{
	return __atomic_load_n(word, __ATOMIC_RELAXED);
}

static inline void ringStore64(uint64_t *word, uint64_t value)
{
	__atomic_store_n(word, value, __ATOMIC_RELAXED);
}

static inline uint8_t ringLoad8(const uint8_t *byte)
{
	return __atomic_load_n(byte, __ATOMIC_RELAXED);
}

static inline void ringStore8(uint8_t *byte, uint8_t value)
{
	__atomic_store_n(byte, value, __ATOMIC_RELAXED);
}

static inline void ringStore32(uint32_t *word, uint32_t value)
{
	__atomic_store_n(word, value, __ATOMIC_RELAXED);
}

static inline void ringFullBarrier(void)
{
	__atomic_fetch_add(&fpgaRingBarrierWord, 0, __ATOMIC_SEQ_CST);
}

#endif /* KORDO_FPGA_RING_ACCESS_X86_H */
