#include <cassert>
#include <cstdint>
#include <cstring>

#include "APICheck.hpp"

bool APICheck::_apiHasBeenCheckedSuccessfully = false;

const kordo_api_versions_t APICheck::_runtimeAPIVersions = KORDO_API_VERSIONS_INITIALIZER;

static_assert(sizeof(kordo_api_versions_t) == 23 * sizeof(int32_t), "23 fields of 32 bits, no padding");

bool APICheck::check(const kordo_api_versions_t &record)
{
	// One comparison of the whole record, as 32-bit words: a program built
	// against other headers holds values that are no enumerator of these
	// types, so the fields must not be read as the enumerations.
	const bool same = (memcmp(&record, &_runtimeAPIVersions, sizeof(kordo_api_versions_t)) == 0);
	if (same)
		_apiHasBeenCheckedSuccessfully = true;
	return same;
}

bool kordo_api_has_been_checked_successfully()
{
	return APICheck::hasBeenCheckedSuccessfully();
}

extern "C" __attribute__((visibility("default"))) int kordo_check_api_versions(const kordo_api_versions_t *api_versions)
{
	assert(api_versions != nullptr);
	return APICheck::check(*api_versions) ? 1 : 0;
}
