// lumover: which trace-recording library a program would use, the version
// compiled in beside the one the dynamic loader resolves.

#include <cstdio>
#include <cstdlib>

#include <lumo.h>

int main()
{
	const char *path = getenv("LD_LIBRARY_PATH");
	if (path != nullptr)
		printf("LD_LIBRARY_PATH set to %s\n", path);
	else
		printf("LD_LIBRARY_PATH not set\n");

	const char *version = nullptr;
	const char *commit = nullptr;
	lumo_version_get(&version, &commit);
	printf("liblumo: build v%s (%s), dynamic v%s (%s)\n", LUMO_LIB_VERSION, LUMO_GIT_COMMIT, version, commit);
	return EXIT_SUCCESS;
}
