#ifndef KORDO_RUNTIME_INFO_ESSENTIALS_HPP
#define KORDO_RUNTIME_INFO_ESSENTIALS_HPP

#include <string>

//! The runtime-information entries that belong to no other component: the
//! build texts and the resource limits of the process.
class RuntimeInfoEssentials {
	static void addResourceLimitReportEntry(int resource, const std::string &name, const std::string &description, const std::string &units);

public:
	//! Adds the build texts, then the sixteen resource limits.  The main
	//! thread, in kordo_preinit.
	static void initialize();

	//! Releases the whole registry (RuntimeInfo::shutdown).
	static void shutdown();
};

#endif // KORDO_RUNTIME_INFO_ESSENTIALS_HPP
