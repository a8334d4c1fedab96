/*
 * Declares 24 functions with C linkage through which instrumented code reports the array sections
 * a task body touches: three kinds of access, each for one to eight dimensions. A call carries one
 * base address and then a size, start and end for each dimension, so N dimensions take 1 + 3 * N
 * arguments. The calls share no state and return nothing, so they need no set-up, pairing or order
 * among themselves. Because the runtime ignores them, a report never stands in for declaring the
 * access as a dependency. Only void * and long appear in the signatures, which is why the header
 * includes nothing.
 */
#ifndef KORDO_LINT_MULTIDIMENSIONAL_H
#define KORDO_LINT_MULTIDIMENSIONAL_H

/* Hooks of a correctness-checking tool: a compiler that prepares programs
 * for the tool describes the sections a task body reads and writes, in the
 * form of multidimensional.h without handler, symbol index or text.  The
 * runtime takes no part in this: any thread may call them at any time, with
 * any values (a null base, an end before its start, sizes of 0); each
 * returns at once and changes nothing, the task's dependencies included. */

#ifdef __cplusplus
extern "C" {
#endif

/* The three values of a dimension go in the order size, start, end: (p, 80, 16, 48) passes size
   80, start 16 and end 48. All three are long, so the compiler accepts them in the wrong order
   without a diagnostic. The type is signed, unlike the size_t of kordo_lint_register_alloc, so a
   size_t argument is converted and must fit in long to keep its value. */
void kordo_lint_register_region_read_1(void *base_address, long dim1size, long dim1start, long dim1end);
/* C linkage rules out overloading, so the number of dimensions is part of the name. The suffix and
   the argument list have to change together: here 1 + 3 * 2 = 7 arguments, with the whole dim1
   triple before the dim2 triple. */
void kordo_lint_register_region_read_2(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end);
void kordo_lint_register_region_read_3(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end);
/* Four triples after the base address make 1 + 3 * 4 = 13 arguments; the values are grouped by
   dimension, not all sizes first and then all starts. */
void kordo_lint_register_region_read_4(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end);
void kordo_lint_register_region_read_5(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end);
void kordo_lint_register_region_read_6(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end);
void kordo_lint_register_region_read_7(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end);
/* Eight dimensions is the largest form declared for each kind of access, with 1 + 3 * 8 = 25
   arguments. */
void kordo_lint_register_region_read_8(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end, long dim8size, long dim8start, long dim8end);

/* Takes the same parameters as the read form, so the kind of access is carried by the function
   name alone. Calling the wrong kind compiles cleanly and, as the runtime does nothing with it,
   shows no effect at run time. */
void kordo_lint_register_region_write_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_lint_register_region_write_2(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end);
void kordo_lint_register_region_write_3(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end);
/* C linkage also leaves the parameter types out of the symbol name in C++. If this list changes,
   callers compiled against the old one still link, so declaration, definition and callers must be
   rebuilt together. */
void kordo_lint_register_region_write_4(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end);
void kordo_lint_register_region_write_5(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end);
void kordo_lint_register_region_write_6(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end);
void kordo_lint_register_region_write_7(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end);
void kordo_lint_register_region_write_8(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end, long dim8size, long dim8start, long dim8end);

/* Reports in one call a section that is both read and written, instead of one read call and one
   write call with the same arguments. */
void kordo_lint_register_region_readwrite_1(void *base_address, long dim1size, long dim1start, long dim1end);
void kordo_lint_register_region_readwrite_2(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end);
void kordo_lint_register_region_readwrite_3(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end);
void kordo_lint_register_region_readwrite_4(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end);
void kordo_lint_register_region_readwrite_5(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end);
void kordo_lint_register_region_readwrite_6(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end);
void kordo_lint_register_region_readwrite_7(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end);
/* The base address is a pointer to non-const in all three kinds, reads included, so C++ code
   holding a const pointer needs a cast to pass it. */
void kordo_lint_register_region_readwrite_8(void *base_address, long dim1size, long dim1start, long dim1end, long dim2size, long dim2start, long dim2end, long dim3size, long dim3start, long dim3end, long dim4size, long dim4start, long dim4end, long dim5size, long dim5start, long dim5end, long dim6size, long dim6start, long dim6end, long dim7size, long dim7start, long dim7end, long dim8size, long dim8start, long dim8end);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LINT_MULTIDIMENSIONAL_H */
