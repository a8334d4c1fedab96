#ifndef KORDO_USER_MUTEX_H
#define KORDO_USER_MUTEX_H

#ifdef __cplusplus
extern "C" {
#endif

/* Acquires the mutex whose handle is *handlerPointer (a pointer-sized slot,
 * null before the first lock, never changed by the program afterwards) for
 * the calling task.  While another task holds it the caller is queued and
 * does not hold its CPU; waiters are served in arrival order.  The
 * invocation source is ignored.  Must be called from a task. */
void kordo_user_lock(void **handlerPointer, const char *invocation_source);

/* Releases the mutex held by the calling task, handing it to the first
 * waiting task if any.  Must be called from a task, on a handle that was
 * locked before. */
void kordo_user_unlock(void **handlerPointer);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_USER_MUTEX_H */
