#ifndef KORDO_DEPENDENCIES_H
#define KORDO_DEPENDENCIES_H

/* Declaring the data accesses of a task.
 *
 * These functions are called only from a task type's register_depinfo
 * callback, with the handler that the callback received (the task being
 * submitted), on the submitting thread, before the task can run.  Each call
 * declares the bytes [start, start + length) for the task argument
 * symbolIndex (negative for none).  A null start or a zero length declares
 * nothing.  A region that would run past the end of the address space ends
 * the run with an error message, as do two declarations of one task that
 * overlap as a reduction and a non-reduction, or as reductions of different
 * kinds.  The weak forms declare accesses that do not hold the task back
 * (its children's accesses do); a final task registers them strong. */

#include <stddef.h>

/* The reduction registration of one dimension is the first member of the
 * multidimensional reduction family. */
#include "kordo/multidimensional.h"

#ifdef __cplusplus
extern "C" {
#endif

void kordo_register_read_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_write_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_readwrite_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_weak_read_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_weak_write_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_weak_readwrite_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_concurrent_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_commutative_depinfo(void *handler, void *start, size_t length, int symbolIndex);
void kordo_register_weak_commutative_depinfo(void *handler, void *start, size_t length, int symbolIndex);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DEPENDENCIES_H */
