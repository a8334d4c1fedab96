// The correctness tool's region hooks: programs prepared for the tool call
// them from task bodies; the runtime accepts them and takes no part.

#include "MultidimensionalAPITable.hpp"
#include "kordo/lint-multidimensional.h"

#define KORDO_EXPORT __attribute__((visibility("default")))

//! kind of access (read, write, readwrite): the hook of N dimensions.
#define KORDO_DEFINE_LINT_HOOK(N, kind) \
	KORDO_EXPORT void kordo_lint_register_region_##kind##_##N(void *, KORDO_DIMENSION_PARAMETERS_##N) \
	{ \
	}

#define KORDO_DEFINE_LINT_KIND(kind) KORDO_FOR_EACH_DIMENSION_COUNT(KORDO_DEFINE_LINT_HOOK, kind)

// The parameters are named by the table; the hooks use none of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
	KORDO_DEFINE_LINT_KIND(read)
	KORDO_DEFINE_LINT_KIND(write)
	KORDO_DEFINE_LINT_KIND(readwrite)
}

#pragma GCC diagnostic pop
