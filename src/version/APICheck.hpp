#ifndef KORDO_API_CHECK_HPP
#define KORDO_API_CHECK_HPP

#include <kordo/api-check.h>

//! The runtime's side of the API-version check: the versions it implements
//! and whether a program's record matched them.
class APICheck {
	//! Set by a successful kordo_check_api_versions; written on the main
	//! thread before any other runtime thread exists.
	static bool _apiHasBeenCheckedSuccessfully;

public:
	//! The versions of the runtime's interface families.
	static const kordo_api_versions_t _runtimeAPIVersions;

	//! Whether record equals the runtime's in every field; remembers a match.
	static bool check(const kordo_api_versions_t &record);

	static inline bool hasBeenCheckedSuccessfully()
	{
		return _apiHasBeenCheckedSuccessfully;
	}
};

//! The remembered result of kordo_check_api_versions; kordo_preinit refuses
//! to start without it.
bool kordo_api_has_been_checked_successfully();

#endif // KORDO_API_CHECK_HPP
