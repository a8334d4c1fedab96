/* A stand-in liblumo.so.1 of another version, for the version printer. */
#include <lumo.h>

void lumo_version_get(const char **version, const char **commit)
{
	*version = "9.8.7";
	*commit = "feedbee";
}
