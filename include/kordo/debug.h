#ifndef KORDO_DEBUG_H
#define KORDO_DEBUG_H

/* Queries about the running runtime. */

#ifdef __cplusplus
extern "C" {
#endif

/* Spins, without yielding, until every CPU of the runtime has been
 * initialised.  Callable from any thread. */
void kordo_wait_for_full_initialization(void);

/* The number of CPUs the process may run on, and the number of CPUs the
 * runtime knows (its index range). */
unsigned int kordo_get_num_cpus(void);
unsigned int kordo_get_total_num_cpus(void);

/* Whether CPUs are shared with other processes through the load-balancing
 * library (never with the default CPU manager). */
int kordo_is_kmr_enabled(void);

/* Whether the runtime tracks the NUMA home of data. */
int kordo_is_numa_tracking_enabled(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DEBUG_H */
