#ifndef ZOLT_H
#define ZOLT_H

/*
 * The application-level interface, version 1.0.  Every function returns a
 * status code (below); results come back through pointer arguments.  Code
 * that blocks, waits, adds events or asks for the current CPU must run
 * inside a task, except where stated.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZOLT_VERSION_MAJOR 1
#define ZOLT_VERSION_MINOR 0

enum {
	ZOLT_SUCCESS = 0,
	ZOLT_ERR_VERSION = 1,
	ZOLT_ERR_NOT_INITIALIZED = 2,
	ZOLT_ERR_PARAMETER = 3,
	ZOLT_ERR_OUT_OF_MEMORY = 4,
	ZOLT_ERR_OUTSIDE_TASK = 5,
	ZOLT_ERR_UNKNOWN = 6,
	/* The number of codes; not a code itself. */
	ZOLT_ERR_MAX = 7
};

/* A task: the handle is the runtime's task itself. */
typedef struct zolt_task zolt_task;
typedef zolt_task *zolt_task_handle_t;

/* Task attributes: none is supported, so a handle is always null and
 * attribute arguments are ignored. */
typedef struct zolt_attr zolt_attr;
typedef zolt_attr *zolt_task_attr_t;

/* The fixed text of a status code; "Error code not recognized" for any
 * other value.  The text is static. */
const char *zolt_error_string(int err);

/* 0 when code built for major.minor can use this interface (major 1,
 * minor at most 0), else ZOLT_ERR_VERSION. */
int zolt_version_check(int major, int minor);

/* Stores the interface's version.  ZOLT_ERR_PARAMETER if a pointer is null. */
int zolt_version_get(int *major, int *minor);

/* Stores the calling task, or null outside a task (still 0).
 * ZOLT_ERR_PARAMETER if handle is null. */
int zolt_task_self(zolt_task_handle_t *handle);

/* Blocks the calling task until zolt_task_unblock names it; the CPU runs
 * other work meanwhile.  The handle is ignored.  ZOLT_ERR_OUTSIDE_TASK
 * outside a task. */
int zolt_task_block(zolt_task_handle_t handle);

/* Makes a task blocked by zolt_task_block ready again (an unblock that
 * comes first is remembered).  Callable from any thread.
 * ZOLT_ERR_PARAMETER if handle is null. */
int zolt_task_unblock(zolt_task_handle_t handle);

/* Adds increment pending events to the calling task: its completion waits
 * until they are all removed with zolt_task_events_decrease.  The handle
 * is ignored.  ZOLT_ERR_PARAMETER if increment is 0 or above 2147483647;
 * ZOLT_ERR_OUTSIDE_TASK outside a task. */
int zolt_task_events_increase(zolt_task_handle_t handle, uint64_t increment);

/* Removes decrement events from the task; removing the last lets it
 * complete.  Callable from any thread.  A decrement of 0 does nothing and
 * returns 0 without looking at the handle; else ZOLT_ERR_PARAMETER if
 * handle is null or decrement is above 2147483647. */
int zolt_task_events_decrease(zolt_task_handle_t handle, uint64_t decrement);

/* Pauses the calling task for at least target_ns nanoseconds (in whole
 * microseconds; below 1000 it returns at once) without holding its CPU, and
 * stores the time actually paused in *actual_ns unless that is null.
 * ZOLT_ERR_OUTSIDE_TASK outside a task. */
int zolt_task_waitfor_ns(uint64_t target_ns, uint64_t *actual_ns);

/* Stores a null attribute handle.  ZOLT_ERR_PARAMETER if attr is null. */
int zolt_attr_create(zolt_task_attr_t *attr);

/* Do nothing; 0. */
int zolt_attr_destroy(zolt_task_attr_t attr);
int zolt_attr_init(zolt_task_attr_t attr);

/* Stores 0.  ZOLT_ERR_PARAMETER if attr_size is null. */
int zolt_attr_size(uint64_t *attr_size);

/* Runs body(body_args) as a new independent task and calls
 * completion_callback(completion_args) once that task and everything it
 * created have finished.  Callable from any thread.  label names the task
 * type; attr is ignored.  ZOLT_ERR_PARAMETER if body or
 * completion_callback is null. */
int zolt_task_spawn(
	void (*body)(void *), void *body_args,
	void (*completion_callback)(void *), void *completion_args,
	const char *label, zolt_task_attr_t attr);

/* Stores the number of CPUs of the runtime.  ZOLT_ERR_PARAMETER if count
 * is null. */
int zolt_cpu_count(uint64_t *count);

/* Store the runtime's index or the operating system's number of the CPU
 * that the calling worker thread runs on.  ZOLT_ERR_PARAMETER if the
 * pointer is null; else ZOLT_ERR_OUTSIDE_TASK when the caller is not one of
 * the runtime's worker threads. */
int zolt_cpu_logical_id(uint64_t *logical_id);
int zolt_cpu_system_id(uint64_t *system_id);

#ifdef __cplusplus
}
#endif

#endif /* ZOLT_H */
