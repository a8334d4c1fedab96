#ifndef KORDO_CPU_H
#define KORDO_CPU_H

/* The CPUs of the runtime: the caller's CPU, enabling and disabling CPUs,
 * their states and an iteration over them. */

#ifdef __cplusplus
extern "C" {
#endif

/* The activation state of a CPU. */
typedef enum {
	kordo_invalid_cpu_status = 0,
	kordo_uninitialized_cpu,
	kordo_enabled_cpu,
	kordo_enabling_cpu,
	kordo_disabled_cpu,
	kordo_disabling_cpu,
	kordo_lent_cpu,
	kordo_lending_cpu,
	kordo_acquired_cpu,
	kordo_acquired_enabled_cpu,
	kordo_returned_cpu,
	kordo_shutting_down_cpu,
	kordo_shutdown_cpu
} kordo_cpu_status_t;

/* The operating system's number, or the runtime's index, of the CPU that
 * the calling worker thread runs on; 0 when the caller is not one of the
 * runtime's worker threads. */
long kordo_get_current_system_cpu(void);
unsigned int kordo_get_current_virtual_cpu(void);

/* Ask the runtime to use, or to stop using, the CPU with that operating
 * system number; false when its state cannot change (it was shut down). */
int kordo_enable_cpu(long systemCPUId);
int kordo_disable_cpu(long systemCPUId);

/* The state of the CPU with that operating system number at this moment;
 * kordo_invalid_cpu_status for a number the runtime has no CPU for. */
kordo_cpu_status_t kordo_get_cpu_status(long systemCPUId);

/*
 * Iteration over the runtime's CPUs in increasing index, passing over the
 * CPUs it never used:
 *     for (void *it = kordo_cpus_begin(); it != kordo_cpus_end(); it = kordo_cpus_advance(it))
 *         use(kordo_cpus_get(it));
 * The iterator is released by the advance that reaches the end; one left
 * before the end stays allocated.
 */
void *kordo_cpus_begin(void);
void *kordo_cpus_end(void);
void *kordo_cpus_advance(void *cpuIterator);

/* The operating system's number, the runtime's index and the NUMA node of
 * the CPU at a live iterator. */
long kordo_cpus_get(void *cpuIterator);
long kordo_cpus_get_virtual(void *cpuIterator);
long kordo_cpus_get_numa(void *cpuIterator);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_CPU_H */
