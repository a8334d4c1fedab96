#ifndef KORDO_TESTS_RUNTIME_INFO_TEST_SUPPORT_HPP
#define KORDO_TESTS_RUNTIME_INFO_TEST_SUPPORT_HPP

#include <string>
#include <vector>

#include <kordo/runtime-info.h>

#include "system/RuntimeInfo.hpp"

// The registry as texts, read through the C interface: what a tool that
// prints the entries would see.
namespace RuntimeInfoTest {
	struct Entry {
		std::string name;
		std::string description;
		kordo_runtime_info_entry_type_t type;
		std::string value;
		std::string units;
	};

	inline std::string valueOf(const kordo_runtime_info_entry_t &entry)
	{
		const int length = kordo_snprint_runtime_info_entry_value(nullptr, 0, &entry);
		std::string text(length, '\0');
		kordo_snprint_runtime_info_entry_value(text.data(), text.size() + 1, &entry);
		return text;
	}

	//! Every entry from the index first on, in order.
	inline std::vector<Entry> entries(size_t first = 0)
	{
		std::vector<Entry> result;
		void *end = kordo_runtime_info_end();
		size_t index = 0;
		for (void *it = kordo_runtime_info_begin(); it != end; it = kordo_runtime_info_advance(it), index++) {
			if (index < first)
				continue;
			kordo_runtime_info_entry_t entry;
			kordo_runtime_info_get(it, &entry);
			result.push_back({entry.name, entry.description, entry.type, valueOf(entry), entry.units});
		}
		return result;
	}
}

#endif // KORDO_TESTS_RUNTIME_INFO_TEST_SUPPORT_HPP
