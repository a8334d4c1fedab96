#include <kordo/version.h>

#include "version/LicenseText.hpp"

// The build's constant texts.  The licence texts come from the tree's
// LICENSE file, the compiler's from the build system.

#define KORDO_EXPORT extern "C" __attribute__((visibility("default")))

KORDO_EXPORT const char *kordo_get_runtime_version(void)
{
	return "4.0";
}

KORDO_EXPORT const char *kordo_get_runtime_branch(void)
{
	return "none";
}

KORDO_EXPORT const char *kordo_get_runtime_copyright(void)
{
	return kordoCopyrightNotice;
}

KORDO_EXPORT const char *kordo_get_runtime_license(void)
{
	return kordoLicenseName;
}

KORDO_EXPORT const char *kordo_get_runtime_full_license(void)
{
	return kordoFullLicense;
}

KORDO_EXPORT const char *kordo_get_runtime_patches(void)
{
	return nullptr;
}

KORDO_EXPORT const char *kordo_get_runtime_compiler_version(void)
{
	return KORDO_COMPILER_VERSION;
}

KORDO_EXPORT const char *kordo_get_runtime_compiler_flags(void)
{
	return KORDO_COMPILER_FLAGS;
}
