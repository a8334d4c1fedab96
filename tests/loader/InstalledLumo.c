/* A program of the installed tree linked with the installed trace library
 * through its development link: prints the file the library was loaded from
 * and whether the library's version is the one of the installed header. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <lumo.h>

int main(void)
{
	const char *version = NULL;
	const char *commit = NULL;
	lumo_version_get(&version, &commit);
	Dl_info info;
	if (!dladdr((void *) lumo_version_get, &info) || info.dli_fname == NULL) {
		fprintf(stderr, "dladdr: %s\n", dlerror());
		return 1;
	}
	printf("lumo=%s version=%s header=%s\n", info.dli_fname, version, LUMO_LIB_VERSION);
	return strcmp(version, LUMO_LIB_VERSION) == 0 ? 0 : 1;
}
