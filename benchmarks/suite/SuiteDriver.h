#ifndef KORDO_SUITE_DRIVER_H
#define KORDO_SUITE_DRIVER_H

/*
 * The part of every suite program that is not the system under test: the
 * command line, the data (allocated and initialised outside the timed
 * part), the clock around the system's own code, the checksum and the
 * output.  An implementation fills a suite_implementation_t with one
 * function per scenario; each function runs on the program's creator (a
 * plain thread for the peers, the main task for the runtime), spreads the
 * work over the CPUs of the process and returns once all of it has ended.
 *
 * Command line: <program> <scenario> <a> <b> <c> <repeats>
 *   empty     a tasks, created one after another by one creator
 *   chain     a tasks, each depending on the one before (inout on one value)
 *   fan       b rounds of: one writer, a readers of its value, one task that
 *             reads every reader's result and rewrites the value
 *   stencil   c Gauss-Seidel sweeps over a x a blocks of b x b doubles; the
 *             task of a block updates it (inout) from its four neighbours (in)
 *   cholesky  the tiled factorisation of a x a tiles of b x b doubles
 *   dot       the dot product of a doubles, in tasks of b elements
 * Unused sizes are given as 1.  Every repeat prints one line,
 * "result <seconds> <checksum>"; the checksum does not depend on the system.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct suite_implementation_t {
	/* Runs tasks empty tasks (bodies call suite_empty). */
	void (*empty)(long tasks);
	/* Runs tasks tasks one after another, each doing *value += 1. */
	void (*chain)(double *value, long tasks);
	/* For each round: a writer doing *value += 1; readers readers, reader i
	 * doing slots[i] = *value; then one task doing
	 * *value = suite_sum(slots, readers) / readers.  Every task of a round
	 * comes after the previous round's last task where their accesses to
	 * value conflict. */
	void (*fan)(double *value, double *slots, long readers, long rounds);
	/* sweeps sweeps of stencil_block over every block (i, j) of the grid, in
	 * the order of the serial loop nest (sweep, i, j), with the block's
	 * existing neighbours (block (i - 1, j) is north). */
	void (*stencil)(double *grid, int nb, int bs, int sweeps);
	/* The right-looking tiled Cholesky of the lower block triangle:
	 * for k: potrf(kk); for i > k: trsm(kk, ik);
	 *        for i > k: syrk(ik, ii), for k < j < i: gemm(ik, jk, ij). */
	void (*cholesky)(double *matrix, int nb, int bs);
	/* Returns the dot product of x and y (n elements): dot_chunk over
	 * consecutive chunks of chunk elements, the partial sums added in chunk
	 * order. */
	double (*dot)(const double *x, const double *y, size_t n, size_t chunk);
} suite_implementation_t;

/* Parses the command line, runs the scenario the given number of times and
 * prints one result line per run.  Returns the program's exit status: 0, or
 * 2 for a bad command line or a scenario the implementation lacks. */
int suite_main(int argc, char **argv, const suite_implementation_t *implementation);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_SUITE_DRIVER_H */
