#ifndef KORDO_LOOP_H
#define KORDO_LOOP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The iteration range of a task loop, half-open: [lower_bound, upper_bound).
 * grainsize is the number of iterations per chunk (0 lets the runtime
 * choose); chunksize is kept as given.  Passed to register_depinfo callbacks
 * of loop tasks; null for every other task.
 */
typedef struct kordo_loop_bounds_t {
	size_t lower_bound;
	size_t upper_bound;
	size_t grainsize;
	size_t chunksize;
} kordo_loop_bounds_t;

/* Defined in task-info-registration.h and task-instantiation.h, which
 * include this header. */
struct kordo_task_info_t;
struct kordo_task_invocation_info_t;

/*
 * Creates a task loop over [lower_bound, upper_bound): as kordo_create_task,
 * and flags must contain kordo_taskloop_task.  Submitted with
 * kordo_submit_task, the task declares the accesses of the whole range and,
 * when it runs, creates one child task per chunk of grainsize iterations
 * (the last chunk holds the remainder; grainsize 0 lets the runtime choose);
 * each child runs the type's implementation once, receiving its chunk's
 * kordo_loop_bounds_t (grainsize and chunksize 0 there) as the second
 * argument.  chunksize is kept as given.  num_deps: accesses of one chunk,
 * or (size_t) -1 when unknown.  task_label is not used.  A lower bound
 * above the upper bound, no hardware for the implementation's device type
 * or the kordo_taskfor_task flag end the process with an error.
 */
void kordo_create_loop(
	struct kordo_task_info_t *task_info,
	struct kordo_task_invocation_info_t *task_invocation_info,
	const char *task_label,
	size_t args_block_size,
	void **args_block_pointer,
	void **task_pointer,
	size_t flags,
	size_t num_deps,
	size_t lower_bound,
	size_t upper_bound,
	size_t grainsize,
	size_t chunksize);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LOOP_H */
