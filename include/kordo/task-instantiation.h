#ifndef KORDO_TASK_INSTANTIATION_H
#define KORDO_TASK_INSTANTIATION_H

#include <stddef.h>

#include "task-info-registration.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where a task is created: one record per creation point, emitted by the
 * compiler and kept by the program. */
typedef struct kordo_task_invocation_info_t {
	const char *invocation_source;
} __attribute__((aligned(64))) kordo_task_invocation_info_t;

/* Flags of kordo_create_task, combined with bitwise or. */
typedef enum {
	/* The task is final: its descendants run in its context. */
	kordo_final_task = (1 << 0),
	/* if(0): the creator waits for the task right at submission. */
	kordo_if_0_task = (1 << 1),
	/* The task is a loop (see kordo_create_loop). */
	kordo_taskloop_task = (1 << 2),
	/* Work-sharing loops are not supported; creation refuses the flag. */
	kordo_taskfor_task = (1 << 3),
	/* The task keeps its accesses until all its children have finished. */
	kordo_waiting_task = (1 << 4),
	/* The caller supplies the arguments block and keeps ownership of it. */
	kordo_preallocated_args_block = (1 << 5),
	/* The correctness tool verified the task; no effect in the runtime. */
	kordo_verified_task = (1 << 6),
	/* Iterative task; no effect in the runtime. */
	kordo_taskiter_task = (1 << 7),
	/* Update of an iterative task; no effect in the runtime. */
	kordo_update_task = (1 << 8)
} kordo_task_flag_t;

/*
 * Creates a task of a registered type, not yet submitted.
 *
 * task_info: a registered type with exactly one implementation, for a device
 * type that the runtime can run (otherwise the process ends with the fatal
 * error "No hardware associated for task device type" and the type number).
 * task_invocation_info: the creation point; kept, not copied.
 * task_label: not used.
 * args_block_size: the size the arguments block needs.
 * args_block_pointer: in: with kordo_preallocated_args_block, the caller's
 * arguments block (not null); out: the arguments block to fill, owned by the
 * runtime unless the caller supplied it.
 * task_pointer: receives the task's opaque handle.
 * flags: kordo_task_flag_t values; num_deps: the expected number of accesses.
 *
 * Callable from any thread once the runtime runs; a task that creates tasks
 * becomes their parent when it submits them.  The task's memory, its
 * arguments block included, lives until the task is disposed of after it and
 * all its children have finished; destroy_args_block runs before that.
 * Memory exhaustion ends the process; there is no error result.
 */
void kordo_create_task(
	kordo_task_info_t *task_info,
	kordo_task_invocation_info_t *task_invocation_info,
	const char *task_label,
	size_t args_block_size,
	void **args_block_pointer,
	void **task_pointer,
	size_t flags,
	size_t num_deps);

/*
 * Submits a task made by kordo_create_task, exactly once, after its
 * arguments block was filled; the calling task becomes its parent.  Must be
 * called from a task (from a worker thread).  Declares the task's accesses;
 * the task runs once they are satisfied.  For an if(0) task the call returns
 * only after the task has run.  The handle must not be used after the call
 * (the task may already have been disposed of).
 */
void kordo_submit_task(void *task);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_TASK_INSTANTIATION_H */
