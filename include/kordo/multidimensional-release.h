#ifndef KORDO_MULTIDIMENSIONAL_RELEASE_H
#define KORDO_MULTIDIMENSIONAL_RELEASE_H

/* The release directive: a running task declares that it is done with part
 * of a region it accessed, before its body ends.
 *
 * Called only from inside a task body, on the thread that runs it.  The
 * released part is the dim1end - dim1start bytes from base_address +
 * dim1start; dim1size is not used.  The part of the task's accesses inside
 * it is completed at once, as the end of the task would complete it, so that
 * tasks waiting only on that part may start while the task goes on running;
 * parts the task never declared, or released before, are left alone.  The
 * type and weakness in the name must be the complete type and the weakness
 * of every access met: another type ends the run with an error message, as
 * does a section that ends before it starts.  Only one-dimensional sections
 * are released; the runtime has no release of a reduction. */

#ifdef __cplusplus
extern "C" {
#endif

void kordo_release_read_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_write_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_readwrite_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_concurrent_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_commutative_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_weak_read_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_weak_write_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_weak_readwrite_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_release_weak_commutative_1(void *base_address, long dim1size, long dim1start, long dim1end);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_MULTIDIMENSIONAL_RELEASE_H */
