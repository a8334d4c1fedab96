// Fuzz target of the configuration file reader: any bytes the shared reader
// accepts go to toml11 as the loader and the runtime give them, and the
// document is walked as both readers walk it.  Nothing may crash, read out
// of bounds or take long (libFuzzer's timeout) on what the checks let pass.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include <toml.hpp>

#include "support/config/ConfigFile.hpp"

namespace {
	// The runtime's key check and value conversions, and the loader's
	// lookups of its two tables.
	void walk(const toml::value &value, const std::string &prefix, std::set<std::string> &names)
	{
		switch (value.type()) {
			case toml::value_t::table:
				for (const auto &entry : value.as_table())
					walk(entry.second, prefix.empty() ? entry.first : prefix + "." + entry.first, names);
				break;
			case toml::value_t::array:
				for (const toml::value &item : value.as_array())
					walk(item, prefix, names);
				names.insert(prefix);
				break;
			case toml::value_t::boolean:
				(void) value.as_boolean();
				names.insert(prefix);
				break;
			case toml::value_t::integer:
				(void) (uint64_t) value.as_integer();
				names.insert(prefix);
				break;
			case toml::value_t::floating:
				(void) value.as_floating();
				names.insert(prefix);
				break;
			case toml::value_t::string:
				(void) value.as_string().str.size();
				names.insert(prefix);
				break;
			default:
				names.insert(prefix);
				break;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string contents((const char *) data, size);
	std::string reason;
	if (!ConfigFile::checkContents(contents, reason))
		return 0;
	try {
		std::istringstream text(contents);
		const toml::value root = toml::parse(text, "fuzz.toml");
		std::set<std::string> names;
		walk(root, "", names);
		for (const char *table : {"loader", "version"}) {
			if (root.contains(table) && root.at(table).is_table()) {
				const toml::value &found = root.at(table);
				for (const char *key : {"library_path", "report_prefix", "verbose", "warn_envars", "dependencies", "instrument", "debug"})
					(void) found.contains(key);
			}
		}
	} catch (const std::exception &) {
		// A syntax error: both readers report its text.
	}
	return 0;
}
