/*
 * Stand-in for the loader's start-up flag, error text and configuration
 * record, for a program that links the main-wrapper object's parts with the
 * test core instead of the loader.  The report prefix is set, so the main
 * task walks the runtime-information registry after main returns.
 */
#include <stddef.h>

#include "LoaderExports.h"

kordo_loader_config_t _config = { NULL, NULL, NULL, (char *) "stress", 0, 0, 1 };
char _kordo_error_text[KORDO_LOADER_ERROR_TEXT_SIZE];
int _kordo_exit_with_error;
