#ifndef KORDO_COST_DRIVER_H
#define KORDO_COST_DRIVER_H

/*
 * The part of every cost program that is not the system under test: the
 * command line, the memory the tasks name, and the figures of the "live"
 * scenario.  The instruction counts come from outside (cost.py runs the
 * programs under callgrind at two sizes and divides the difference), so the
 * scenarios print nothing but a checksum line that proves they ran.
 *
 * Command line: <program> <scenario> <tasks> [<accesses> <reused|fresh>]
 *   empty  tasks empty tasks without accesses, from one creator
 *   chain  tasks tasks, each readwrite on one value (a chain)
 *   fan    tasks tasks in rounds of COST_FAN_ROUND: one writer readwrite on
 *          four values, then readers that read the same four values; each
 *          round has values of its own (GCC's OpenMP on one thread grows
 *          faster than linearly when rounds reuse values)
 *   reads  tasks tasks, each reading <accesses> values (1 to
 *          COST_MAX_ACCESSES): the same values for every task (reused) or
 *          values no task named before (fresh)
 *   live   tasks empty tasks created while none can run (the program runs
 *          on one CPU, which the creator holds), twice; prints the growth of
 *          the peak resident size and the page faults of each batch
 * Every scenario ends when all its tasks have ended.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tasks per round of the fan scenario: one writer and its readers. */
#define COST_FAN_ROUND 16
/* Accesses of a fan task. */
#define COST_FAN_ACCESSES 4
/* The most read accesses of a task in the reads scenario. */
#define COST_MAX_ACCESSES 16
/* Doubles between two values that tasks name: one cache line each. */
#define COST_STRIDE 8

typedef struct cost_implementation_t {
	/* Runs tasks empty tasks (bodies call suite_empty). */
	void (*empty)(long tasks);
	/* Runs tasks tasks one after another, each doing *value += 1. */
	void (*chain)(double *value, long tasks);
	/* rounds rounds; round r: a writer adding 1 to
	 * values[(r * COST_FAN_ACCESSES + i) * COST_STRIDE] for i below
	 * COST_FAN_ACCESSES, then COST_FAN_ROUND - 1 readers of those values,
	 * reader j storing their sum into slots[j]. */
	void (*fan)(double *values, double *slots, long rounds);
	/* tasks tasks, task t reading the accesses values
	 * base[(t * step + i) * COST_STRIDE] for i below accesses (step 0: the
	 * same values for every task; step accesses: fresh ones); the bodies do
	 * nothing. */
	void (*reads)(double *base, long tasks, int accesses, long step);
	/* Null: the live scenario runs empty. */
	void (*live)(long tasks);
} cost_implementation_t;

/* Parses the command line and runs the scenario once; 0, or 2 for a bad
 * command line or a scenario the implementation lacks. */
int cost_main(int argc, char **argv, const cost_implementation_t *implementation);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_COST_DRIVER_H */
