#ifndef KORDO_TASKS_H
#define KORDO_TASKS_H

/* Task types, task creation, spawned functions, streams and taskwaits. */

#include <stddef.h>

#include "task-info-registration.h"
#include "task-instantiation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs function(args) as an independent task with no parent and no data
 * accesses; completion_callback(completion_args), when not null, runs once
 * that task and every task it created have finished.  The label (null is
 * the empty label) names the task type.  May be called from any thread. */
void kordo_spawn_function(void (*function)(void *), void *args,
	void (*completion_callback)(void *), void *completion_args, const char *label);

/* Queues function(args) on the stream stream_id: the functions of one stream
 * run one after another, in the order they were queued; streams run in
 * parallel.  callback(callback_args), when not null, runs once the function
 * has returned and every task it created directly has been disposed of.
 * The label is kept with the function.  May be called from any thread. */
void kordo_stream_spawn_function(void (*function)(void *), void *args,
	void (*callback)(void *), void *callback_args, const char *label, size_t stream_id);

/* Returns once every child task of the calling task, and all their
 * descendants, have finished; the calling task does not hold its CPU
 * meanwhile.  Must be called from a task. */
void kordo_taskwait(const char *invocation_source);

/* Blocks the calling thread until every function queued on stream_id before
 * the call, and every task those functions created, has finished.  May be
 * called from any thread; a stream never used before is created. */
void kordo_stream_synchronize(size_t stream_id);

/* kordo_stream_synchronize over every stream used so far, in ascending
 * stream id order. */
void kordo_stream_synchronize_all(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_TASKS_H */
