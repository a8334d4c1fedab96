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

/* A reduction over the dim1size bytes from base_address (dim1start must be
 * 0; dim1end is not used; a negative size ends the run with an error).
 * reduction_operation is the compiler's type-and-operator code and
 * reduction_index the position of the reduction in the task type's tables of
 * initialisers and combiners; region_text is not used. */
void kordo_register_region_reduction_depinfo1(
	int reduction_operation, int reduction_index, void *handler, int symbol_index,
	const char *region_text, void *base_address,
	int dim1size, int dim1start, int dim1end);
void kordo_register_region_weak_reduction_depinfo1(
	int reduction_operation, int reduction_index, void *handler, int symbol_index,
	const char *region_text, void *base_address,
	int dim1size, int dim1start, int dim1end);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_DEPENDENCIES_H */
