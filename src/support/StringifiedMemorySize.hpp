#ifndef KORDO_STRINGIFIED_MEMORY_SIZE_HPP
#define KORDO_STRINGIFIED_MEMORY_SIZE_HPP

#include <cstddef>
#include <string>

#include "StringSupport.hpp"

//! The value type of memory options: a byte count that the configuration
//! writes as text with an optional unit letter ("16M").
class StringifiedMemorySize {
	size_t _value;

public:
	constexpr StringifiedMemorySize() : _value(0)
	{
	}

	constexpr StringifiedMemorySize(size_t value) : _value(value)
	{
	}

	StringifiedMemorySize(const StringifiedMemorySize &) = default;
	StringifiedMemorySize &operator=(const StringifiedMemorySize &) = default;

	//! Lenient: the byte count is whatever parseMemory reads from the text.
	StringifiedMemorySize &operator=(const std::string &text)
	{
		_value = StringSupport::parseMemory(text);
		return *this;
	}

	constexpr operator size_t() const
	{
		return _value;
	}

	constexpr bool operator==(const StringifiedMemorySize &other) const
	{
		return _value == other._value;
	}
};

template <>
inline bool StringSupport::parse<StringifiedMemorySize>(const char *text, StringifiedMemorySize &result, std::ios_base &(*)(std::ios_base &))
{
	result = StringifiedMemorySize(parseMemory(text));
	return true;
}

#endif // KORDO_STRINGIFIED_MEMORY_SIZE_HPP
