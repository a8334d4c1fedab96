#ifndef KORDO_CONFIG_VARIABLE_HPP
#define KORDO_CONFIG_VARIABLE_HPP

#include <cstdint>
#include <string>

#include "ConfigCentral.hpp"
#include "support/StringifiedMemorySize.hpp"

namespace ConfigVariableTypes {
	//! The registry value type that a variable of type T reads, and the
	//! conversion into T.
	template <typename T>
	struct Registry;

	template <> struct Registry<bool> {
		typedef bool type;
		static bool convert(bool value) { return value; }
	};
	template <> struct Registry<int> {
		typedef uint64_t type;
		static int convert(uint64_t value) { return (int) (int32_t) (uint32_t) value; }
	};
	template <> struct Registry<unsigned int> {
		typedef uint64_t type;
		static unsigned int convert(uint64_t value) { return (unsigned int) (uint32_t) value; }
	};
	template <> struct Registry<float> {
		typedef double type;
		static float convert(double value) { return (float) value; }
	};
	template <> struct Registry<std::string> {
		typedef std::string type;
		static const std::string &convert(const std::string &value) { return value; }
	};
	template <> struct Registry<StringifiedMemorySize> {
		typedef StringifiedMemorySize type;
		static StringifiedMemorySize convert(StringifiedMemorySize value) { return value; }
	};
}

//! One single-valued option, read once at construction (override, file or
//! registered default) and answered from its own copy afterwards.  May be
//! constructed on any thread, also as a static object during the library's
//! static initialisation; the first construction in the process reads the
//! configuration.  A bad configuration ends the process during construction.
//! Reads are plain member reads; setValue is a plain store that callers
//! perform only while nothing else reads the variable.
template <typename T>
class ConfigVariable {
	typedef ConfigVariableTypes::Registry<T> registry_t;

	std::string _name;
	T _value;
	bool _isPresent;

public:
	ConfigVariable(const std::string &name) :
		_name(name),
		_value(),
		_isPresent(false)
	{
		typename registry_t::type value = typename registry_t::type();
		_isPresent = ConfigCentral::getOptionValue(_name, value);
		_value = registry_t::convert(value);
	}

	inline T getValue() const
	{
		return _value;
	}

	inline operator T() const
	{
		return _value;
	}

	//! True when the override or the file supplied the value.
	inline bool isPresent() const
	{
		return _isPresent;
	}

	//! Changes this object only; the configuration and other variables of
	//! the same option keep their value, and isPresent keeps its answer.
	inline void setValue(T value)
	{
		_value = value;
	}
};

#endif // KORDO_CONFIG_VARIABLE_HPP
