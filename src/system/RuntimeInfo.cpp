#include <cstdlib>

#include "RuntimeInfo.hpp"

SpinLock RuntimeInfo::_lock;
RuntimeInfo::Contents RuntimeInfo::_contents;

void RuntimeInfo::release(kordo_runtime_info_entry_t &entry)
{
	free((void *) entry.name);
	free((void *) entry.description);
	free((void *) entry.units);
	entry.name = entry.description = entry.units = nullptr;
	if (entry.type == kordo_text_runtime_info_entry) {
		free((void *) entry.text);
		entry.text = nullptr;
	}
}

RuntimeInfo::Contents::~Contents()
{
	// Entries released by shutdown hold null pointers.
	for (kordo_runtime_info_entry_t &entry : *this)
		release(entry);
}

void RuntimeInfo::shutdown()
{
	std::lock_guard<SpinLock> guard(_lock);
	// The records stay, but nothing may read them again.
	for (kordo_runtime_info_entry_t &entry : _contents)
		release(entry);
}
