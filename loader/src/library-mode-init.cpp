// kordo_library_mode_init: both start-up phases for a program that runs its
// main itself and shuts the runtime down when it is done.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kordo/api-check.h>
#include <kordo/bootstrap.h>
#include <kordo/library-mode.h>

#include "LoaderExports.h"

extern "C" const kordo_api_versions_t __user_code_expected_kordo_api_versions;

namespace {
	//! 1 once a call has gone on to start the runtime, which happens once
	//! per process; exchanged atomically, so of two racing calls one goes on.
	int startedOnce;
}

extern "C" const char *kordo_library_mode_init(void)
{
	if (kordo_check_api_versions(&__user_code_expected_kordo_api_versions) != 1) {
		snprintf(_kordo_error_text, KORDO_LOADER_ERROR_TEXT_SIZE, "%s",
			"This executable was compiled for a different version of Kordo.");
		_kordo_exit_with_error = 1;
		return _kordo_error_text;
	}

	// A second start-up would run over the live services (or the torn-down
	// ones after kordo_shutdown): fatal, in the runtime's form of the line.
	if (__atomic_exchange_n(&startedOnce, 1, __ATOMIC_SEQ_CST) != 0) {
		fputs("Error: kordo_library_mode_init called twice: the runtime starts once per process\n", stderr);
		abort();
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
