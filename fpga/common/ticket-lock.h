/*
 * The ticket lock of the task library's command-in writers: one per
 * accelerator, held only while a writer reserves its slots.
 *
 * A writer takes a ticket with a fetch-and-add on `next` and spins until
 * `current` equals it; releasing increments `current`.  Tickets are served
 * in the order they were taken, so a writer that releases and retakes the
 * lock (the reclaim loop of the command-in queue) lets every writer that
 * queued meanwhile go first.  Both counters wrap; only their equality
 * matters, so wrapping is harmless while fewer than 2^32 writers wait.
 *
 * Plain C, so that the library's C header could carry it.
 */
#ifndef KORDO_FPGA_TICKET_LOCK_H
#define KORDO_FPGA_TICKET_LOCK_H

#include <stdint.h>

#include "spin-hint.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
	/* The ticket being served; written only by the holder. */
	uint32_t current;
	/* The next ticket to hand out. */
	uint32_t next;
} ticketLock_t;

static inline void ticketLockInit(ticketLock_t *lock)
{
	__atomic_store_n(&lock->current, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&lock->next, 0, __ATOMIC_RELAXED);
}

static inline void ticketLockAcquire(ticketLock_t *lock)
{
	/* Relaxed: the ticket only orders the waiters; the acquire load of
	 * current below is what pairs with the previous holder's release. */
	const uint32_t ticket = __atomic_fetch_add(&lock->next, 1, __ATOMIC_RELAXED);
	while (__atomic_load_n(&lock->current, __ATOMIC_ACQUIRE) != ticket)
		fpgaSpinHint();
}

static inline void ticketLockRelease(ticketLock_t *lock)
{
	/* Only the holder writes current.  Release: pairs with the next
	 * holder's acquire load in ticketLockAcquire. */
	const uint32_t current = __atomic_load_n(&lock->current, __ATOMIC_RELAXED);
	__atomic_store_n(&lock->current, current + 1, __ATOMIC_RELEASE);
}

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_TICKET_LOCK_H */
