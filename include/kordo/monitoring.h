#ifndef KORDO_MONITORING_H
#define KORDO_MONITORING_H

/* What monitoring predicts of the work in flight. */

#ifdef __cplusplus
extern "C" {
#endif

/* How long, in microseconds, the predicted work still pending will take:
 * over every task type, the time its predictions give the tasks that are
 * pending and predicted (outermost ones: tasks with a prediction and no
 * predicted ancestor), less what their descendants have already run,
 * divided by the sum of the CPUs' active shares of the run so far.
 *
 * 0 when monitoring is off ("monitoring.enabled" false, or the runtime not
 * running) and when no predicted work is pending.  When every CPU has been
 * idle throughout, the pending work itself, as if on one CPU.  The result
 * is always a finite number, never negative.
 *
 * Any thread may call it at any time; it stops no task. */
double kordo_get_predicted_elapsed_time(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_MONITORING_H */
