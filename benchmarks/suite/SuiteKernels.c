/*
 * Provides the clock, the output line, aligned memory, the initial data, the numerical kernels and
 * the checksums that the scenarios are built from. An init function fills the data, the kernels
 * then update it block by block in place, and a sum over the result gives the checksum. The
 * kernels keep no state between calls, so the caller alone is responsible for running them in an
 * order that respects their reads and writes. The macro has to come before the first system
 * header, or sched.h would not declare the affinity calls and CPU set macros.
 */
#define _GNU_SOURCE

#include "SuiteKernels.h"

#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

double suite_now(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	/* The clock's starting point is arbitrary, so only the difference of two readings means
	   anything. */
	return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

void suite_report(double seconds, double checksum)
{
	/* 17 significant digits identify a double exactly, so equal checksums print the same text and
	   different ones do not. */
	printf("result %.9f %.17g\n", seconds, checksum);
	fflush(stdout);
}

/* Returns 0 when the mask cannot be read, and stops at capacity when there are more CPUs than
   entries. */
int suite_affinity_cpus(int *cpus, int capacity)
{
	cpu_set_t set;
	int count = 0;
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return 0;
	for (int cpu = 0; cpu < CPU_SETSIZE && count < capacity; cpu++) {
		if (CPU_ISSET(cpu, &set))
			cpus[count++] = cpu;
	}
	return count;
}

double *suite_alloc(size_t count)
{
	void *memory = NULL;
	/* The division tests the size before the multiplication, which could otherwise wrap round to a
	   small allocation that appears to succeed. */
	if (count > ((size_t) -1) / sizeof(double) || posix_memalign(&memory, 64, count * sizeof(double)) != 0) {
		fprintf(stderr, "suite: cannot allocate %zu doubles\n", count);
		exit(1);
	}
	return (double *) memory;
}

void suite_free(double *memory)
{
	free(memory);
}

/* Values depend on the position in the whole grid, not on the block. With nb 2 and bs 2, row 1,
   column 2 falls in block 1 at offset 2, so element 6 gets (7 + 26) % 101 / 101 = 33/101. */
void stencil_init(double *grid, int nb, int bs)
{
	const size_t n = (size_t) nb * (size_t) bs;
	for (size_t row = 0; row < n; row++) {
		for (size_t column = 0; column < n; column++) {
			const size_t block = (row / (size_t) bs) * (size_t) nb + column / (size_t) bs;
			const size_t offset = (row % (size_t) bs) * (size_t) bs + column % (size_t) bs;
			grid[block * (size_t) bs * (size_t) bs + offset] = (double) ((row * 7 + column * 13) % 101) / 101.0;
		}
	}
}

/* Blocks larger than this would need the halo on the heap. */
#define STENCIL_MAX_BS 1024

void stencil_block(double *centre, const double *north, const double *south,
	const double *west, const double *east, int bs)
{
	/* The four halos, copied once so that the sweep has no boundary tests
	 * inside its inner loop. */
	double top[STENCIL_MAX_BS], bottom[STENCIL_MAX_BS], left[STENCIL_MAX_BS], right[STENCIL_MAX_BS];
	/* Has to come before the halo loop, which would write past the ends of the four arrays. */
	if (bs > STENCIL_MAX_BS) {
		fprintf(stderr, "suite: stencil blocks are at most %d wide\n", STENCIL_MAX_BS);
		exit(1);
	}
	for (int i = 0; i < bs; i++) {
		top[i] = north ? north[(size_t) (bs - 1) * bs + i] : 0.0;
		bottom[i] = south ? south[i] : 0.0;
		left[i] = west ? west[(size_t) i * bs + bs - 1] : 0.0;
		right[i] = east ? east[(size_t) i * bs] : 0.0;
	}
	for (int r = 0; r < bs; r++) {
		double *row = centre + (size_t) r * bs;
		/* The row above has already been updated by this sweep, while the row below still holds
		   its old values. */
		const double *above = (r > 0) ? row - bs : top;
		const double *below = (r < bs - 1) ? row + bs : bottom;
		double west_value = left[r];
		for (int c = 0; c < bs; c++) {
			const double east_value = (c < bs - 1) ? row[c + 1] : right[r];
			row[c] = 0.25 * (above[c] + below[c] + west_value + east_value);
			/* Carries the new value to the next column, which makes the sweep Gauss-Seidel; the
			   old value here would give another result. */
			west_value = row[c];
		}
	}
}

/* Floating-point addition depends on its order, so a sum meant to match this one must add in the
   same order. */
double suite_sum(const double *data, size_t count)
{
	double sum = 0.0;
	for (size_t i = 0; i < count; i++)
		sum += data[i];
	return sum;
}

void cholesky_init(double *matrix, int nb, int bs)
{
	const size_t n = (size_t) nb * (size_t) bs;
	for (size_t row = 0; row < n; row++) {
		for (size_t column = 0; column < n; column++) {
			/* The test compares block indices, so diagonal blocks are filled completely, including
			   their upper triangles. */
			if (row / (size_t) bs < column / (size_t) bs)
				continue;
			const size_t block = (row / (size_t) bs) * (size_t) nb + column / (size_t) bs;
			const size_t offset = (row % (size_t) bs) * (size_t) bs + column % (size_t) bs;
			/* Symmetric in row and column; off-diagonal values below 0.5,
			 * so the diagonal n dominates every row. */
			double value = (double) (((row + 1) * (column + 1)) % 17) / 34.0;
			if (row == column)
				value = (double) n;
			matrix[block * (size_t) bs * (size_t) bs + offset] = value;
		}
	}
}

/* Works column by column, each using the finished columns to its left. For the lower triangle 4,
   2, 5 the first column becomes 2 and 1, and the last diagonal element sqrt(5 - 1 * 1) = 2. */
void cholesky_potrf(double *a, int bs)
{
	for (int j = 0; j < bs; j++) {
		double diagonal = a[(size_t) j * bs + j];
		for (int k = 0; k < j; k++)
			diagonal -= a[(size_t) j * bs + k] * a[(size_t) j * bs + k];
		/* The remainder must be positive here, which holds for a positive definite matrix whose
		   earlier updates have all been applied. */
		diagonal = sqrt(diagonal);
		a[(size_t) j * bs + j] = diagonal;
		for (int i = j + 1; i < bs; i++) {
			double value = a[(size_t) i * bs + j];
			for (int k = 0; k < j; k++)
				value -= a[(size_t) i * bs + k] * a[(size_t) j * bs + k];
			a[(size_t) i * bs + j] = value / diagonal;
		}
	}
}

/* Solves x * L^T = b for each row on its own, from left to right, overwriting b. With L holding 2,
   1, 2 in its lower triangle, the row (4, 6) gives x[0] = 4 / 2 = 2 and x[1] = (6 - 1 * 2) / 2 =
   2. */
void cholesky_trsm(const double *l, double *b, int bs)
{
	for (int r = 0; r < bs; r++) {
		double *x = b + (size_t) r * bs;
		for (int c = 0; c < bs; c++) {
			double value = x[c];
			for (int k = 0; k < c; k++)
				value -= l[(size_t) c * bs + k] * x[k];
			x[c] = value / l[(size_t) c * bs + c];
		}
	}
}

void cholesky_syrk(const double *a, double *c, int bs)
{
	for (int i = 0; i < bs; i++) {
		/* Stopping at the diagonal is enough, since cholesky_potrf never reads the strict upper
		   triangle of the tile. */
		for (int j = 0; j <= i; j++) {
			double value = c[(size_t) i * bs + j];
			for (int k = 0; k < bs; k++)
				value -= a[(size_t) i * bs + k] * a[(size_t) j * bs + k];
			c[(size_t) i * bs + j] = value;
		}
	}
}

void cholesky_gemm(const double *a, const double *b, double *c, int bs)
{
	for (int i = 0; i < bs; i++) {
		for (int j = 0; j < bs; j++) {
			double value = c[(size_t) i * bs + j];
			/* The transpose makes this a product of row i of a and row j of b, so both are read
			   along contiguous memory. */
			for (int k = 0; k < bs; k++)
				value -= a[(size_t) i * bs + k] * b[(size_t) j * bs + k];
			c[(size_t) i * bs + j] = value;
		}
	}
}

double cholesky_checksum(const double *matrix, int nb, int bs)
{
	double sum = 0.0;
	for (int i = 0; i < nb; i++) {
		for (int j = 0; j <= i; j++) {
			const double *tile = matrix + ((size_t) i * nb + j) * bs * bs;
			for (int r = 0; r < bs; r++) {
				/* A diagonal tile counts only up to its diagonal, because what lies above is not
				   part of the factor. With nb 2 and bs 2 this adds 3 + 4 + 3 = 10 elements. */
				const int columns = (i == j) ? r + 1 : bs;
				for (int c = 0; c < columns; c++)
					sum += tile[(size_t) r * bs + c];
			}
		}
	}
	return sum;
}

/* Every product is a multiple of 0.125 and at most 3.0 * 2.5 = 7.5, so for the sizes the driver
   accepts the sums are exact and the chunk size does not change the checksum. */
void dot_init(double *x, double *y, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		x[i] = (double) (i % 7) * 0.5;
		y[i] = (double) (i % 11) * 0.25;
	}
}

/* An empty range gives 0. The vectors are only read, so chunks can run at the same time. */
double dot_chunk(const double *x, const double *y, size_t begin, size_t end)
{
	double sum = 0.0;
	for (size_t i = begin; i < end; i++)
		sum += x[i] * y[i];
	return sum;
}

void suite_empty(void)
{
	/* An empty statement the optimiser must keep, for a body that is a call. */
	__asm__ __volatile__("" ::: "memory");
}
