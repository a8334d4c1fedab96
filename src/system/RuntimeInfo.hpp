#ifndef KORDO_RUNTIME_INFO_HPP
#define KORDO_RUNTIME_INFO_HPP

#include <cassert>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <kordo/runtime-info.h>

#include "lowlevel/SpinLock.hpp"
#include "support/config/ConfigVariable.hpp"

//! The process-wide list of named facts about the runtime, in order of
//! addition.  Entries are only appended, never changed or removed, until
//! shutdown.
//!
//! Every text an entry points to is a private copy (strdup) owned by the
//! registry and released by shutdown; readers get copies of the records that
//! share those texts.  _lock guards _contents for the few instructions of an
//! addition, a size query or a read, so additions and reads may come from any
//! thread at once; a record is complete before the lock is released, so a
//! reader that sees the new size sees the whole record.
class RuntimeInfo {
	//! Guards _contents.
	static SpinLock _lock;

	//! The entries' storage; at process exit it also releases the texts
	//! of a registry that was never shut down.
	struct Contents : public std::vector<kordo_runtime_info_entry_t> {
		~Contents();
	};

	//! The entries, in order of registration.
	static Contents _contents;

	//! Releases the texts of the entry and clears its pointers.
	static void release(kordo_runtime_info_entry_t &entry);

	static inline char *copy(const std::string &text)
	{
		return strdup(text.c_str());
	}

	static inline void setValue(kordo_runtime_info_entry_t &entry, const char *text)
	{
		entry.type = kordo_text_runtime_info_entry;
		entry.text = strdup(text);
	}

	static inline void setValue(kordo_runtime_info_entry_t &entry, const std::string &text)
	{
		setValue(entry, text.c_str());
	}

	static inline void setValue(kordo_runtime_info_entry_t &entry, const ConfigVariable<std::string> &variable)
	{
		setValue(entry, variable.getValue());
	}

	template <typename T>
	static inline std::enable_if_t<std::is_integral<T>::value> setValue(kordo_runtime_info_entry_t &entry, T value)
	{
		entry.type = kordo_integer_runtime_info_entry;
		entry.integer = (long) value;
	}

	template <typename T>
	static inline std::enable_if_t<std::is_floating_point<T>::value> setValue(kordo_runtime_info_entry_t &entry, T value)
	{
		entry.type = kordo_real_runtime_info_entry;
		entry.real = (double) value;
	}

public:
	//! Appends one entry, copying every text.  Integral values are stored as
	//! long (the platform's width: on 32-bit targets larger values wrap),
	//! floating-point ones as double; strings, character arrays and string
	//! configuration variables as text.  Any thread.
	template <typename T>
	static void addEntry(const std::string &name, const std::string &description, const T &value, const std::string &units = "")
	{
		std::lock_guard<SpinLock> guard(_lock);
		_contents.emplace_back();
		kordo_runtime_info_entry_t &entry = _contents.back();
		memset(&entry, 0, sizeof(entry));
		entry.name = copy(name);
		entry.description = copy(description);
		if constexpr (std::is_array<T>::value)
			setValue(entry, (const char *) value);
		else
			setValue(entry, value);
		entry.units = copy(units);
	}

	//! The number of entries added so far.  Any thread.
	static inline size_t size()
	{
		std::lock_guard<SpinLock> guard(_lock);
		return _contents.size();
	}

	//! Copies the entry at index (below size()) into *entry; the copy's
	//! texts stay valid until shutdown.  Any thread.
	static inline void getEntryContents(size_t index, kordo_runtime_info_entry_t *entry)
	{
		assert(entry != nullptr);
		std::lock_guard<SpinLock> guard(_lock);
		assert(index < _contents.size());
		*entry = _contents[index];
	}

	//! Releases every entry's texts.  No entry may be read afterwards, and
	//! no reader may keep a text it took earlier.  The main thread, once,
	//! when nothing else adds or reads.
	static void shutdown();
};

#endif // KORDO_RUNTIME_INFO_HPP
