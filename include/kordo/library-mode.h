#ifndef KORDO_LIBRARY_MODE_H
#define KORDO_LIBRARY_MODE_H

/*
 * Library mode: for a program that starts the runtime itself instead of
 * running its main as a task.  It links the kordo-library-mode object (not
 * the main-wrapper object) and calls kordo_shutdown when it is done.
 */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Checks the interface versions the program was compiled against and runs
 * both start-up phases; afterwards the calling thread is the runtime's
 * external thread "main-thread".  Call once, from the program's initial
 * thread, before any other function of the C interface.  Returns null when
 * the runtime is up; otherwise the loader's start-up error text (owned by the
 * loader, valid for the life of the process), and the runtime must not be
 * used nor shut down.  Prints nothing on failure.
 */
const char *kordo_library_mode_init(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LIBRARY_MODE_H */
