/*
 * Defines five API functions by hand: three print the arguments they receive, and two return fixed
 * numbers, so a test can compare both directions of a call with what it passed or expects. Build
 * macros can leave out kordo_in_final or add the symbol kordo_disabled_variant.
 */
#include <cinttypes>

#include "ApiTypes.h"
#include "FakeVariant.hpp"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void kordo_config_assert(const char *config_conditions)
{
	printf("called kordo_config_assert(%s)\n", config_conditions);
	// Flushed at once, so the line is not lost if the process ends abruptly.
	fflush(stdout);
}

FAKE_EXPORT void kordo_register_readwrite_depinfo(void *handler, void *start, size_t length, int symbol_index)
{
	printf("called kordo_register_readwrite_depinfo(%p, %p, %zu, %d)\n", handler, start, length, symbol_index);
	fflush(stdout);
}

FAKE_EXPORT double kordo_get_predicted_elapsed_time(void)
{
	// The fraction would be lost if the result were passed on as an integer.
	return 1234.5678;
}

FAKE_EXPORT void kordo_create_loop(kordo_task_info_t *, kordo_task_invocation_info_t *, const char *task_label,
	size_t args_block_size, void **, void **, size_t flags, size_t num_deps,
	size_t lower_bound, size_t upper_bound, size_t grainsize, size_t chunksize)
{
	printf("called kordo_create_loop(%s, %zu, %zu, %zu, %zu, %zu, %zu, %zu)\n", task_label, args_block_size, flags, num_deps,
		lower_bound, upper_bound, grainsize, chunksize);
	fflush(stdout);
}

#ifndef FAKE_OMIT_kordo_in_final
FAKE_EXPORT int kordo_in_final(void)
{
	return 7;
}
#endif

#ifdef FAKE_DISABLED
extern "C" {
__attribute__((visibility("default"))) int kordo_disabled_variant = 0;
}
#endif
