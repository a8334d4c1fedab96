#ifndef KORDO_SUITE_KERNELS_H
#define KORDO_SUITE_KERNELS_H

/*
 * What every implementation of the comparison suite shares: the kernels,
 * the data layouts, the initial data, the checksums and the output line.
 * The kernels are compiled once, by the build's C compiler, into an object
 * that every implementation links, so that a peer built with another
 * compiler runs the very same machine code for the work of its tasks.
 *
 * Layouts: the stencil grid and the Cholesky matrix are stored by blocks,
 * each block one contiguous square of bs x bs doubles in row-major order,
 * so that a task's access to a block is one region.  Block (i, j) of an
 * nb x nb arrangement starts at element (i * nb + j) * bs * bs.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds of a monotonic clock. */
double suite_now(void);

/* One line on standard output: "result <seconds> <checksum>", flushed. */
void suite_report(double seconds, double checksum);

/* The CPUs of the calling thread's affinity mask, in ascending order, into
 * cpus (capacity entries); returns how many there are. */
int suite_affinity_cpus(int *cpus, int capacity);

/* Allocates count doubles aligned to 64 bytes; ends the process when memory
 * is exhausted.  Free with suite_free. */
double *suite_alloc(size_t count);
void suite_free(double *memory);

/* Stencil.  The boundary outside the grid holds zeros.  Fills the grid of
 * nb x nb blocks with a fixed pattern. */
void stencil_init(double *grid, int nb, int bs);

/* One Gauss-Seidel sweep over the block centre: every point becomes the
 * mean of its four neighbours, read in place (the points before it in
 * row-major order already updated).  The rows and columns outside the block
 * come from the last row of north, the first row of south, the last column
 * of west and the first column of east; a null neighbour is the zero
 * boundary. */
void stencil_block(double *centre, const double *north, const double *south,
	const double *west, const double *east, int bs);

/* Sum of every element, in storage order. */
double suite_sum(const double *data, size_t count);

/* Cholesky.  Fills the lower block triangle (blocks with i >= j) of an
 * nb x nb block matrix with a symmetric, diagonally dominant (so positive
 * definite) matrix; the blocks above the diagonal are not touched. */
void cholesky_init(double *matrix, int nb, int bs);

/* The four kernels of the right-looking tiled factorisation A = L L^T,
 * plain loops on bs x bs row-major tiles:
 *   potrf: a = chol(a), lower triangle; the strict upper triangle is left;
 *   trsm:  b = b * L^-T with L the lower triangle of l;
 *   syrk:  c = c - a * a^T, lower triangle of c only;
 *   gemm:  c = c - a * b^T. */
void cholesky_potrf(double *a, int bs);
void cholesky_trsm(const double *l, double *b, int bs);
void cholesky_syrk(const double *a, double *c, int bs);
void cholesky_gemm(const double *a, const double *b, double *c, int bs);

/* Sum of the lower block triangle's elements on and below the diagonal of
 * the whole matrix, in storage order: the factor's checksum. */
double cholesky_checksum(const double *matrix, int nb, int bs);

/* Dot product.  Fills x and y of n elements with a fixed pattern. */
void dot_init(double *x, double *y, size_t n);
/* The dot product of x and y over [begin, end). */
double dot_chunk(const double *x, const double *y, size_t begin, size_t end);

/* The body of every empty task: nothing the compiler can remove. */
void suite_empty(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_SUITE_KERNELS_H */
