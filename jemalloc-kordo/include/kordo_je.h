/*
 * The runtime's allocator interface: the jemalloc API under the kordo_je_
 * prefix, exported by libjemalloc-kordo.so.2.
 *
 * Every function may be called from any thread at any time, also before the
 * runtime is initialised and after it has shut down.  The semantics are
 * jemalloc's; flags are jemalloc's flag words (see KORDO_JE_MALLOCX_ALIGN).
 */
#ifndef KORDO_JE_H
#define KORDO_JE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flag word asking for an alignment of 2^lg bytes. */
#define KORDO_JE_MALLOCX_LG_ALIGN(lg) ((int)(lg))
/* Flag word asking for an alignment of a bytes (a power of two). */
#define KORDO_JE_MALLOCX_ALIGN(a) ((int)(__builtin_ctzl((unsigned long)(a))))

/* Returns null when the request cannot be satisfied; size must not be 0. */
void *kordo_je_mallocx(size_t size, int flags);
void *kordo_je_rallocx(void *ptr, size_t size, int flags);
size_t kordo_je_xallocx(void *ptr, size_t size, size_t extra, int flags);
size_t kordo_je_sallocx(const void *ptr, int flags);
void kordo_je_dallocx(void *ptr, int flags);
/* size must be the size (and flags the flags) the block was allocated with. */
void kordo_je_sdallocx(void *ptr, size_t size, int flags);
size_t kordo_je_nallocx(size_t size, int flags);

/* Returns 0 on success or an errno value (ENOENT for an unknown name). */
int kordo_je_mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen);
int kordo_je_mallctlnametomib(const char *name, size_t *mibp, size_t *miblenp);
int kordo_je_mallctlbymib(const size_t *mib, size_t miblen, void *oldp, size_t *oldlenp, void *newp, size_t newlen);
void kordo_je_malloc_stats_print(void (*write_cb)(void *, const char *), void *cbopaque, const char *opts);

void *kordo_je_malloc(size_t size);
void *kordo_je_calloc(size_t count, size_t size);
int kordo_je_posix_memalign(void **memptr, size_t alignment, size_t size);
void *kordo_je_aligned_alloc(size_t alignment, size_t size);
void *kordo_je_realloc(void *ptr, size_t size);
void kordo_je_free(void *ptr);
size_t kordo_je_malloc_usable_size(const void *ptr);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_JE_H */
