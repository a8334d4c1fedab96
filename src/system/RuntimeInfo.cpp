#include <mutex>

#include "RuntimeInfo.hpp"

SpinLock RuntimeInfo::_lock;
std::vector<RuntimeInfo::Entry> RuntimeInfo::_entries;

void RuntimeInfo::addEntry(const std::string &name, const std::string &description, const std::string &value, const std::string &units)
{
	std::lock_guard<SpinLock> guard(_lock);
	_entries.push_back({name, description, value, units});
}

void RuntimeInfo::addEntry(const std::string &name, const std::string &description, uint64_t value, const std::string &units)
{
	addEntry(name, description, std::to_string(value), units);
}

std::vector<RuntimeInfo::Entry> RuntimeInfo::getEntries()
{
	std::lock_guard<SpinLock> guard(_lock);
	return _entries;
}
