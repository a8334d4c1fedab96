#ifndef KORDO_RUNTIME_INFO_HPP
#define KORDO_RUNTIME_INFO_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "lowlevel/SpinLock.hpp"

// Stand-in until the task model's registry lands: entries are kept in order
// of addition, with texts and unsigned numbers as values.
class RuntimeInfo {
public:
	struct Entry {
		std::string name;
		std::string description;
		std::string value;
		std::string units;
	};

private:
	static SpinLock _lock;
	static std::vector<Entry> _entries;

public:
	static void addEntry(const std::string &name, const std::string &description, const std::string &value, const std::string &units = "");
	static void addEntry(const std::string &name, const std::string &description, uint64_t value, const std::string &units = "");

	//! A copy of every entry, in order of addition.
	static std::vector<Entry> getEntries();
};

#endif // KORDO_RUNTIME_INFO_HPP
