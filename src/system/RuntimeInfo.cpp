#include <cstdlib>

#include "RuntimeInfo.hpp"

SpinLock RuntimeInfo::_lock;
std::vector<kordo_runtime_info_entry_t> RuntimeInfo::_contents;

void RuntimeInfo::shutdown()
{
	std::lock_guard<SpinLock> guard(_lock);
	// The records stay, but nothing may read them again.
	for (kordo_runtime_info_entry_t &entry : _contents) {
		free((void *) entry.name);
		free((void *) entry.description);
		if (entry.type == kordo_text_runtime_info_entry)
			free((void *) entry.text);
		free((void *) entry.units);
		entry.name = entry.description = entry.units = nullptr;
		if (entry.type == kordo_text_runtime_info_entry)
			entry.text = nullptr;
	}
}
