/*
 * Checks each version record a program passes in against the one accepted family and version, and
 * ends in a single fatal error naming the source if any record differs.
 */
#include <cassert>
#include <sstream>

#include <kordo/version.h>

#include "lowlevel/FatalErrorHandler.hpp"

namespace {
	constexpr uint64_t supportedMajor = 1;
	constexpr uint64_t supportedMinor = 0;
}

extern "C" __attribute__((visibility("default"))) void kordo_check_version(uint64_t size, kordo_version_t *versions, const char *source)
{
	assert(source != nullptr && "source != nullptr");

	// Every incompatibility is listed at once, so one build shows them all.
	std::ostringstream problems;
	bool failed = false;
	for (uint64_t i = 0; i < size; i++) {
		const kordo_version_t &version = versions[i];
		std::ostringstream item;
		if (version.family != GENERAL_API_FAMILY) {
			item << "Family " << version.family << " not recognized";
		} else if (version.major_version != supportedMajor || version.minor_version != supportedMinor) {
			// The match is exact: 1.1 is refused just like 2.0, although its major number agrees.
			item << "Family " << version.family << " requires " << version.major_version << "." << version.minor_version
				<< ", but runtime supports " << supportedMajor << "." << supportedMinor;
		} else {
			continue;
		}
		// Numbered by position in the array, from 1: a lone mismatch at versions[2] is listed as
		// item 3.
		problems << "\n\t" << (i + 1) << ". " << item.str();
		failed = true;
	}
	if (failed)
		FatalErrorHandler::fail("Found API version incompatibilities in ", source, ":", problems.str());
}
