#ifndef KORDO_EVENTS_H
#define KORDO_EVENTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The calling task's event counter, or null when the caller is not a worker
 * thread. */
void *kordo_get_current_event_counter(void);

/* Adds increment external events to the calling task: its release (or, from
 * its onready action, its becoming ready) waits until they are all removed.
 * The counter argument is ignored; 0 does nothing.  Must be called from a
 * task that has not been released. */
void kordo_increase_current_task_event_counter(void *event_counter, unsigned int increment);

/* Removes decrement events of the task of event_counter (not null); never
 * more than were added.  Removing the last one completes the task's release
 * (or makes it ready) on the calling thread.  May be called from any
 * thread; 0 does nothing. */
void kordo_decrease_task_event_counter(void *event_counter, unsigned int decrement);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_EVENTS_H */
