// kordo_library_mode_init: both start-up phases for a program that runs its
// main itself and shuts the runtime down when it is done.
#include <cstdio>
#include <cstring>

#include <kordo/api-check.h>
#include <kordo/bootstrap.h>
#include <kordo/library-mode.h>

#include "LoaderExports.h"

extern "C" const kordo_api_versions_t __user_code_expected_kordo_api_versions;

extern "C" const char *kordo_library_mode_init(void)
{
	if (kordo_check_api_versions(&__user_code_expected_kordo_api_versions) != 1) {
		snprintf(_kordo_error_text, KORDO_LOADER_ERROR_TEXT_SIZE, "%s",
			"This executable was compiled for a different version of Kordo.");
		_kordo_exit_with_error = 1;
		return _kordo_error_text;
	}

	kordo_preinit();
	if (_kordo_exit_with_error)
		return _kordo_error_text;

	kordo_init();
	if (_kordo_exit_with_error)
		return _kordo_error_text;

	if (_config.instrument != nullptr && strcmp(_config.instrument, "graph") == 0)
		fprintf(stderr, "Warning: Graph variants may yield incorrect results when using kordo library mode\n");

	return nullptr;
}
