#ifndef KORDO_VERSION_H
#define KORDO_VERSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The only interface family that kordo_check_version knows. */
enum kordo_version_family_t { GENERAL_API_FAMILY = 0 };

/* A version of one interface family that generated code asks for. */
typedef struct kordo_version {
	uint64_t family;
	uint64_t major_version;
	uint64_t minor_version;
} kordo_version_t;

/*
 * Requires the size versions (an array of size entries; may be null when size
 * is 0) from the runtime, which supports version 1.0 of GENERAL_API_FAMILY.
 * Returns when every entry is supported; otherwise ends the process with one
 * fatal error that names source (the asking compilation unit; not null) and
 * lists every unsupported entry, by its 1-based position.  Any thread.
 */
void kordo_check_version(uint64_t size, kordo_version_t *versions, const char *source);

/*
 * Constant texts about the runtime build, owned by the runtime and valid for
 * the life of the process; any thread.
 */

/* The runtime's version, "4.0". */
const char *kordo_get_runtime_version(void);

/* The copyright notice, as in the LICENSE file of the source tree. */
const char *kordo_get_runtime_copyright(void);

/* The licence's name ("MIT"). */
const char *kordo_get_runtime_license(void);

/* The whole text of the LICENSE file. */
const char *kordo_get_runtime_full_license(void);

/* The source branch the runtime was built from, "none". */
const char *kordo_get_runtime_branch(void);

/* Null: the build carries no local patches. */
const char *kordo_get_runtime_patches(void);

/* The compiler that built the runtime, name and version. */
const char *kordo_get_runtime_compiler_version(void);

/* The compiler flags of the runtime build. */
const char *kordo_get_runtime_compiler_flags(void);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_VERSION_H */
