/*
 * Stand-in for the two path buffers that the loader library exports, for
 * programs that link a runtime variant or the test core directly.  The
 * buffers are filled from a pre-initialisation function, which runs before
 * the initialisers of every shared library, so they are ready whenever the
 * runtime first reads its configuration.  Like the loader, the configuration
 * file is the one named by KORDO_CONFIG, else the default file; unlike the
 * loader there is no search of the working directory.
 */
#include <stddef.h>
#include <string.h>

#define KORDO_PATH_BUFFER_SIZE 4096

__attribute__((visibility("default"))) char _kordo_config_path[KORDO_PATH_BUFFER_SIZE];
__attribute__((visibility("default"))) char _kordo_default_config_path[KORDO_PATH_BUFFER_SIZE];

static void copyPath(char *buffer, const char *path)
{
	strncpy(buffer, path, KORDO_PATH_BUFFER_SIZE - 1);
	buffer[KORDO_PATH_BUFFER_SIZE - 1] = '\0';
}

/* Pre-initialisation functions get the environment as an argument: the C
 * library's own copy (getenv) may not be set up yet. */
static void fillLoaderPaths(int argc, char **argv, char **envp)
{
	const char *chosen = NULL;
	(void) argc;
	(void) argv;
	for (char **entry = envp; entry != NULL && *entry != NULL; entry++) {
		if (strncmp(*entry, "KORDO_CONFIG=", 13) == 0)
			chosen = *entry + 13;
	}
	copyPath(_kordo_default_config_path, KORDO_TEST_DEFAULT_CONFIG);
	copyPath(_kordo_config_path, (chosen != NULL) ? chosen : KORDO_TEST_DEFAULT_CONFIG);
}

__attribute__((section(".preinit_array"), used)) static void (*const fillLoaderPathsEntry)(int, char **, char **) = fillLoaderPaths;
