// The interface versions that the program was compiled against, compared
// byte for byte with the runtime's own record before the runtime starts.
#include <kordo/api-check.h>

static_assert(sizeof(kordo_api_versions_t) == 23 * 4, "the record is 23 32-bit versions");

extern "C" const kordo_api_versions_t __user_code_expected_kordo_api_versions = KORDO_API_VERSIONS_INITIALIZER;
