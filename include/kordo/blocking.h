#ifndef KORDO_BLOCKING_H
#define KORDO_BLOCKING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling task's blocking context: the handle that kordo_unblock_task
 * takes.  Must be called from a task. */
void *kordo_get_current_blocking_context(void);

/* Blocks the calling task until kordo_unblock_task is called with its
 * context; the CPU runs other tasks meanwhile.  The argument is ignored.
 * Must be called from a task.  Each block takes exactly one unblock, which
 * may also come before it. */
void kordo_block_current_task(void *blocking_context);

/* Makes the task of blocking_context (not null) ready again.  May be called
 * from any thread. */
void kordo_unblock_task(void *blocking_context);

/* Pauses the calling task for about time_us microseconds without holding
 * its CPU; returns the microseconds actually paused.  0 returns 0 at once.
 * Must be called from a task. */
uint64_t kordo_wait_for(uint64_t time_us);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_BLOCKING_H */
