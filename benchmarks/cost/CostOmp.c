/* The cost scenarios as OpenMP tasks with depend clauses, as a user of
 * OpenMP writes them: one parallel region, one creator (single), tasks,
 * taskwait.  The thread count comes from the environment (cost.py runs it
 * on one CPU with OMP_NUM_THREADS=1). */

#include <omp.h>

#include "CostDriver.h"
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

static void ompFan(double *values, double *slots, long rounds)
{
#pragma omp parallel
#pragma omp single
	{
		for (long round = 0; round < rounds; round++) {
			double *v0 = values + round * COST_FAN_ACCESSES * COST_STRIDE;
			double *v1 = v0 + COST_STRIDE, *v2 = v0 + 2 * COST_STRIDE, *v3 = v0 + 3 * COST_STRIDE;
#pragma omp task depend(inout : v0[0], v1[0], v2[0], v3[0])
			{
				v0[0] += 1.0;
				v1[0] += 1.0;
				v2[0] += 1.0;
				v3[0] += 1.0;
			}
			for (int j = 1; j < COST_FAN_ROUND; j++) {
				double *slot = &slots[j];
#pragma omp task depend(in : v0[0], v1[0], v2[0], v3[0])
				*slot = v0[0] + v1[0] + v2[0] + v3[0];
			}
		}
#pragma omp taskwait
	}
}

static void ompReads(double *base, long tasks, int accesses, long step)
{
#pragma omp parallel
#pragma omp single
	{
		for (long t = 0; t < tasks; t++) {
			double *first = base + t * step * COST_STRIDE;
			/* GCC counts a use in a depend clause as none. */
			(void) first, (void) accesses;
			/* One dependence per value, as accesses separate list items. */
#pragma omp task depend(iterator(i = 0 : accesses), in : first[i * COST_STRIDE])
			suite_empty();
		}
#pragma omp taskwait
	}
}

int main(int argc, char **argv)
{
	static const cost_implementation_t implementation = {
		ompEmpty, ompChain, ompFan, ompReads, NULL
	};
	return cost_main(argc, argv, &implementation);
}
