#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <kordo/runtime-info.h>

#include "RuntimeInfo.hpp"

// An iterator is the entry index itself, carried in the pointer.

#define KORDO_EXPORT extern "C" __attribute__((visibility("default")))

KORDO_EXPORT void *kordo_runtime_info_begin(void)
{
	return (void *) (uintptr_t) 0;
}

KORDO_EXPORT void *kordo_runtime_info_end(void)
{
	return (void *) (uintptr_t) RuntimeInfo::size();
}

KORDO_EXPORT void *kordo_runtime_info_advance(void *runtimeInfoIterator)
{
	return (void *) ((uintptr_t) runtimeInfoIterator + 1);
}

KORDO_EXPORT void kordo_runtime_info_get(void *runtimeInfoIterator, kordo_runtime_info_entry_t *entry)
{
	assert(entry != nullptr && "entry != nullptr");
	RuntimeInfo::getEntryContents((size_t) (uintptr_t) runtimeInfoIterator, entry);
}

KORDO_EXPORT int kordo_snprint_runtime_info_entry_value(char *str, size_t size, const kordo_runtime_info_entry_t *entry)
{
	assert(entry != nullptr && "entry != nullptr");
	// Read as a plain 32-bit word: a program may store a value that is no
	// enumerator of the type.
	int32_t type;
	static_assert(sizeof(type) == sizeof(entry->type), "the type field has 32 bits");
	memcpy(&type, &entry->type, sizeof(type));
	switch (type) {
		case kordo_integer_runtime_info_entry:
			return snprintf(str, size, "%li", entry->integer);
		case kordo_real_runtime_info_entry:
			return snprintf(str, size, "%f", entry->real);
		case kordo_text_runtime_info_entry:
			return snprintf(str, size, "%s", entry->text);
	}
	return 0;
}
