#include "kordo/lint.h"

#define KORDO_EXPORT __attribute__((visibility("default")))

// Correctness tools interpose these; the runtime itself has nothing to do.

extern "C" {

KORDO_EXPORT void kordo_lint_ignore_region_begin(void)
{
}

KORDO_EXPORT void kordo_lint_ignore_region_end(void)
{
}

KORDO_EXPORT void kordo_lint_register_alloc(void *, size_t)
{
}

KORDO_EXPORT void kordo_lint_register_free(void *)
{
}

}
