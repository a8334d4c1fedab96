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

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LOOP_H */
