/* The scenarios as plain loops on one thread: the reference for the
 * checksums and the time that parallel efficiency divides. */

#include "SuiteDriver.h"
#include "SuiteKernels.h"

static void serialEmpty(long tasks)
{
	for (long i = 0; i < tasks; i++)
		suite_empty();
}

/* Each step needs the value the step before it left. Starting from 0, the result equals the task
   count, 1000 tasks giving exactly 1000.0. */
static void serialChain(double *value, long tasks)
{
	for (long i = 0; i < tasks; i++)
		*value += 1.0;
}

/* Every slot receives the same value, so the mean gives it back: with 4 readers the first round
   writes 1, sums 4 and divides to 1. The value thus ends at the number of rounds. readers must be
   positive, as it is the divisor. */
static void serialFan(double *value, double *slots, long readers, long rounds)
{
	for (long round = 0; round < rounds; round++) {
		*value += 1.0;
		for (long i = 0; i < readers; i++)
			slots[i] = *value;
		*value = suite_sum(slots, (size_t) readers) / (double) readers;
	}
}

/* Returns null outside the grid, which stencil_block takes as the zero boundary. With nb 4 and bs
   2, block (1, 2) starts at element (1 * 4 + 2) * 4 = 24. */
static double *block(double *grid, int nb, int bs, int i, int j)
{
	if (i < 0 || j < 0 || i >= nb || j >= nb)
		return 0;
	return grid + ((size_t) i * nb + j) * bs * bs;
}

static void serialStencil(double *grid, int nb, int bs, int sweeps)
{
	for (int sweep = 0; sweep < sweeps; sweep++) {
		for (int i = 0; i < nb; i++) {
			for (int j = 0; j < nb; j++) {
				/* Blocks are updated in place, so north and west already hold this sweep's values
				   while south and east still hold the previous sweep's. */
				stencil_block(block(grid, nb, bs, i, j),
					block(grid, nb, bs, i - 1, j), block(grid, nb, bs, i + 1, j),
					block(grid, nb, bs, i, j - 1), block(grid, nb, bs, i, j + 1), bs);
			}
		}
	}
}

static void serialCholesky(double *matrix, int nb, int bs)
{
	for (int k = 0; k < nb; k++) {
		cholesky_potrf(block(matrix, nb, bs, k, k), bs);
		for (int i = k + 1; i < nb; i++)
			cholesky_trsm(block(matrix, nb, bs, k, k), block(matrix, nb, bs, i, k), bs);
		/* The updates read the tiles of column k, so the trsm loop has to finish them first. */
		for (int i = k + 1; i < nb; i++) {
			cholesky_syrk(block(matrix, nb, bs, i, k), block(matrix, nb, bs, i, i), bs);
			for (int j = k + 1; j < i; j++)
				cholesky_gemm(block(matrix, nb, bs, i, k), block(matrix, nb, bs, j, k), block(matrix, nb, bs, i, j), bs);
		}
	}
}

static double serialDot(const double *x, const double *y, size_t n, size_t chunk)
{
	double sum = 0.0;
	/* The last chunk is cut at n: 10 elements in chunks of 4 give [0, 4), [4, 8) and [8, 10).
	   chunk must be positive or begin would not advance. */
	for (size_t begin = 0; begin < n; begin += chunk)
		sum += dot_chunk(x, y, begin, (begin + chunk < n) ? begin + chunk : n);
	return sum;
}

int main(int argc, char **argv)
{
	/* The initialiser is positional and must keep the field order of suite_implementation_t. */
	static const suite_implementation_t implementation = {
		serialEmpty, serialChain, serialFan, serialStencil, serialCholesky, serialDot
	};
	return suite_main(argc, argv, &implementation);
}
