#ifndef KORDO_BOOTSTRAP_H
#define KORDO_BOOTSTRAP_H

/*
 * Start-up and shutdown of the runtime, driven by the program's entry code on
 * its main thread: kordo_check_api_versions, kordo_preinit, the program's
 * main spawned as a task, kordo_init, a wait until main has finished, and
 * kordo_shutdown.  Each call is made once, in that order.
 */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Brings every service of the runtime up; the worker threads run from here
 * on.  Ends the process with a fatal error when the API versions were not
 * checked successfully before (after setting the loader's
 * _kordo_exit_with_error to 1 when it exists).
 */
void kordo_preinit(void);

/* Always 1: the program's main can run as a task. */
int kordo_can_run_main(void);

/* Accepted and ignored. */
void kordo_register_completion_callback(void (*callback)(void *), void *args);

/* Finishes start-up once the program's main is queued. */
void kordo_init(void);

/*
 * Takes the runtime down once the program's main has finished: stops its
 * services, waits for every spawned function, joins every worker and frees
 * what the runtime allocated.
 */
void kordo_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_BOOTSTRAP_H */
