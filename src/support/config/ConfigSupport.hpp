#ifndef KORDO_CONFIG_SUPPORT_HPP
#define KORDO_CONFIG_SUPPORT_HPP

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

#include <boost/variant.hpp>

#include "support/StringifiedMemorySize.hpp"

namespace ConfigOptionType {
	enum OptionKind {
		bool_option = 0,
		float_option,
		integer_option,
		string_option,
		memory_option,
		num_options
	};

	//! Exactly one value of the five registry value types, in this order.
	typedef boost::variant<bool, double, uint64_t, std::string, StringifiedMemorySize> optionvalue_t;

	template <typename T>
	struct KindOf;

	template <> struct KindOf<bool> { static constexpr OptionKind value = bool_option; };
	template <> struct KindOf<double> { static constexpr OptionKind value = float_option; };
	template <> struct KindOf<uint64_t> { static constexpr OptionKind value = integer_option; };
	template <> struct KindOf<std::string> { static constexpr OptionKind value = string_option; };
	template <> struct KindOf<StringifiedMemorySize> { static constexpr OptionKind value = memory_option; };

	//! The kind whose values are of type T; a type without a kind does not compile.
	template <typename T>
	constexpr OptionKind getOptionKind()
	{
		return KindOf<T>::value;
	}

	//! The name of a registry value type in configuration error messages.
	template <typename T>
	const char *getTypeName();

	template <> inline const char *getTypeName<bool>() { return "bool"; }
	template <> inline const char *getTypeName<double>() { return "double"; }
	template <> inline const char *getTypeName<uint64_t>() { return "uint64_t"; }
	template <> inline const char *getTypeName<std::string>() { return "string"; }
	template <> inline const char *getTypeName<StringifiedMemorySize>() { return "memory size"; }
}

//! Strict reading of configuration texts: a value counts only when the
//! whole text (apart from surrounding white space) is one value of the kind.
//! StringSupport::parse stops at the first character that cannot continue a
//! value, so "12abc" would read as 12 and "-1" as the largest unsigned
//! number; the configuration refuses such texts instead of misreading them.
namespace ConfigSupport {
	inline bool onlyWhiteSpaceFrom(const char *text)
	{
		while (*text != '\0') {
			if (!std::isspace((unsigned char) *text))
				return false;
			text++;
		}
		return true;
	}

	inline bool startsWithMinus(const std::string &text)
	{
		for (char c : text) {
			if (!std::isspace((unsigned char) c))
				return c == '-';
		}
		return false;
	}

	//! bool ("true" or "false" only), double and uint64_t by stream
	//! extraction; false (result untouched) unless the text is exactly one
	//! value.  A minus sign is refused for unsigned numbers.
	template <typename T>
	inline bool parseCompletely(const std::string &text, T &result)
	{
		static_assert(std::is_same<T, bool>::value || std::is_same<T, double>::value || std::is_same<T, uint64_t>::value,
			"strict parsing of a type without a numeric kind");
		if (std::is_unsigned<T>::value && !std::is_same<T, bool>::value && startsWithMinus(text))
			return false;

		std::istringstream stream(text);
		T value;
		stream >> std::boolalpha >> value;
		if (stream.fail())
			return false;
		stream >> std::ws;
		if (!stream.eof())
			return false;
		result = value;
		return true;
	}

	inline bool parseCompletely(const std::string &text, std::string &result)
	{
		result = text;
		return true;
	}

	//! The memory syntax of StringSupport::parseMemory, but whole: a number
	//! (automatic base), at most one unit letter and nothing else; a size that
	//! does not fit in size_t is refused too.
	inline bool parseCompletely(const std::string &text, StringifiedMemorySize &result)
	{
		const char *start = text.c_str();
		while (std::isspace((unsigned char) *start))
			start++;
		if (!std::isdigit((unsigned char) *start))
			return false;

		char *end = nullptr;
		errno = 0;
		unsigned long long number = std::strtoull(start, &end, 0);
		if (errno == ERANGE || number > std::numeric_limits<size_t>::max())
			return false;

		int shifts = 0;
		switch (*end) {
			case 'K': case 'k': shifts = 1; break;
			case 'M': case 'm': shifts = 2; break;
			case 'G': case 'g': shifts = 3; break;
			case 'T': case 't': shifts = 4; break;
			case 'P': case 'p': shifts = 5; break;
			case 'E': case 'e': shifts = 6; break;
			default: break;
		}
		if (shifts > 0)
			end++;
		if (!onlyWhiteSpaceFrom(end))
			return false;

		size_t value = (size_t) number;
		for (int i = 0; i < shifts; i++) {
			if (value > (std::numeric_limits<size_t>::max() >> 10))
				return false;
			value <<= 10;
		}
		result = StringifiedMemorySize(value);
		return true;
	}
}

#endif // KORDO_CONFIG_SUPPORT_HPP
