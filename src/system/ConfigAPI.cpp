/*
 * Hands the program's config conditions to ConfigChecker as a std::string; an empty string returns
 * early and registers nothing.
 */
#include <cassert>
#include <string>

#include <kordo/config.h>

#include "support/config/ConfigChecker.hpp"

extern "C" __attribute__((visibility("default"))) void kordo_config_assert(const char *config_conditions)
{
	assert(config_conditions != nullptr);
	if (config_conditions[0] == '\0')
		return;
	ConfigChecker::addAssertConditions(std::string(config_conditions));
}
