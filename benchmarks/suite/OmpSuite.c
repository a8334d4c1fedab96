/* The scenarios as OpenMP tasks with depend clauses, as a user of OpenMP
 * writes them: one parallel region, one creator (single), tasks, taskwait.
 * The same source builds against GCC's runtime (gcc -fopenmp) and LLVM's
 * (clang -fopenmp=libomp).  The threads and their binding come from the
 * environment (OMP_NUM_THREADS, OMP_PLACES, OMP_PROC_BIND), which the suite
 * driver sets from the CPUs it gives the process. */

#include <omp.h>

#include "SuiteDriver.h"
#include "SuiteKernels.h"

static void ompEmpty(long tasks)
{
#pragma omp parallel
#pragma omp single
	{
		for (long i = 0; i < tasks; i++) {
#pragma omp task
			suite_empty();
		}
#pragma omp taskwait
	}
}

static void ompChain(double *value, long tasks)
{
#pragma omp parallel
#pragma omp single
	{
		for (long i = 0; i < tasks; i++) {
#pragma omp task depend(inout : value[0])
			value[0] += 1.0;
		}
#pragma omp taskwait
	}
}

static void ompFan(double *value, double *slots, long readers, long rounds)
{
#pragma omp parallel
#pragma omp single
	{
		for (long round = 0; round < rounds; round++) {
#pragma omp task depend(inout : value[0])
			value[0] += 1.0;
			for (long i = 0; i < readers; i++) {
#pragma omp task depend(in : value[0])
				slots[i] = value[0];
			}
#pragma omp task depend(inout : value[0])
			value[0] = suite_sum(slots, (size_t) readers) / (double) readers;
		}
#pragma omp taskwait
	}
}

static double *block(double *grid, int nb, int bs, int i, int j)
{
	if (i < 0 || j < 0 || i >= nb || j >= nb)
		return 0;
	return grid + ((size_t) i * nb + j) * bs * bs;
}

static void ompStencil(double *grid, int nb, int bs, int sweeps)
{
#pragma omp parallel
#pragma omp single
	{
		for (int sweep = 0; sweep < sweeps; sweep++) {
			for (int i = 0; i < nb; i++) {
				for (int j = 0; j < nb; j++) {
					double *centre = block(grid, nb, bs, i, j);
					double *north = block(grid, nb, bs, i - 1, j);
					double *south = block(grid, nb, bs, i + 1, j);
					double *west = block(grid, nb, bs, i, j - 1);
					double *east = block(grid, nb, bs, i, j + 1);
					/* A depend clause cannot be left out at the border: a
					 * missing neighbour is named as the block itself, which
					 * the task holds inout anyway, and passed to the kernel
					 * as null. */
					double *n = north ? north : centre, *s = south ? south : centre;
					double *w = west ? west : centre, *e = east ? east : centre;
					/* GCC counts a use in a depend clause as none. */
					(void) n, (void) s, (void) w, (void) e;
#pragma omp task firstprivate(centre, north, south, west, east) \
	depend(inout : centre[0]) depend(in : n[0], s[0], w[0], e[0])
					stencil_block(centre, north, south, west, east, bs);
				}
			}
		}
#pragma omp taskwait
	}
}

static void ompCholesky(double *matrix, int nb, int bs)
{
#pragma omp parallel
#pragma omp single
	{
		for (int k = 0; k < nb; k++) {
			double *kk = block(matrix, nb, bs, k, k);
#pragma omp task depend(inout : kk[0])
			cholesky_potrf(kk, bs);
			for (int i = k + 1; i < nb; i++) {
				double *ik = block(matrix, nb, bs, i, k);
#pragma omp task depend(in : kk[0]) depend(inout : ik[0])
				cholesky_trsm(kk, ik, bs);
			}
			for (int i = k + 1; i < nb; i++) {
				double *ik = block(matrix, nb, bs, i, k);
				double *ii = block(matrix, nb, bs, i, i);
#pragma omp task depend(in : ik[0]) depend(inout : ii[0])
				cholesky_syrk(ik, ii, bs);
				for (int j = k + 1; j < i; j++) {
					double *jk = block(matrix, nb, bs, j, k);
					double *ij = block(matrix, nb, bs, i, j);
#pragma omp task depend(in : ik[0], jk[0]) depend(inout : ij[0])
					cholesky_gemm(ik, jk, ij, bs);
				}
			}
		}
#pragma omp taskwait
	}
}

static double ompDot(const double *x, const double *y, size_t n, size_t chunk)
{
	const size_t chunks = (n + chunk - 1) / chunk;
	double *partials = suite_alloc(chunks);
#pragma omp parallel
#pragma omp single
	{
		for (size_t c = 0; c < chunks; c++) {
			const size_t begin = c * chunk;
			const size_t end = (begin + chunk < n) ? begin + chunk : n;
#pragma omp task firstprivate(c, begin, end)
			partials[c] = dot_chunk(x, y, begin, end);
		}
#pragma omp taskwait
	}
	const double sum = suite_sum(partials, chunks);
	suite_free(partials);
	return sum;
}

int main(int argc, char **argv)
{
	static const suite_implementation_t implementation = {
		ompEmpty, ompChain, ompFan, ompStencil, ompCholesky, ompDot
	};
	return suite_main(argc, argv, &implementation);
}
