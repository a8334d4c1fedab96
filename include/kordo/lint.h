#ifndef KORDO_LINT_H
#define KORDO_LINT_H

/* Hooks for correctness tools; the runtime accepts and ignores them. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void kordo_lint_ignore_region_begin(void);
void kordo_lint_ignore_region_end(void);
void kordo_lint_register_alloc(void *base_address, size_t size);
void kordo_lint_register_free(void *base_address);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LINT_H */
