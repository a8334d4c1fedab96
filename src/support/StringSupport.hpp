#ifndef KORDO_STRING_SUPPORT_HPP
#define KORDO_STRING_SUPPORT_HPP

#include <cstddef>
#include <cstdlib>
#include <ios>
#include <sstream>
#include <string>
#include <utility>

//! Text parsing shared by the configuration system, and text composition.
class StringSupport {
public:
	StringSupport() = delete;

	static inline void fillStream(std::ostringstream &)
	{
	}

	template <typename T, typename... TS>
	static inline void fillStream(std::ostringstream &stream, T &&first, TS &&... rest)
	{
		stream << std::forward<T>(first);
		fillStream(stream, std::forward<TS>(rest)...);
	}

	template <typename... TS>
	static inline std::string compose(TS &&... values)
	{
		std::ostringstream stream;
		fillStream(stream, std::forward<TS>(values)...);
		return stream.str();
	}

	//! Reads one T from the start of the text with stream extraction after
	//! applying the given setting; trailing characters are not examined.
	//! Returns false and leaves result untouched when nothing was read.
	template <typename T>
	static inline bool parse(const char *text, T &result, std::ios_base &(*setting)(std::ios_base &) = std::boolalpha)
	{
		std::istringstream stream{std::string(text)};
		T value;
		stream >> setting >> value;
		if (stream.fail())
			return false;
		result = value;
		return true;
	}

	template <typename T>
	static inline bool parse(const std::string &text, T &result, std::ios_base &(*setting)(std::ios_base &) = std::boolalpha)
	{
		return parse<T>(text.c_str(), result, setting);
	}

	//! An unsigned number (automatic base) optionally followed by one unit
	//! letter K, M, G, T, P or E in either case; never fails.
	static inline size_t parseMemory(const char *text)
	{
		char *end = nullptr;
		size_t value = (size_t) std::strtoull(text, &end, 0);
		int shifts = 0;
		switch (*end) {
			case 'E': case 'e': shifts++; [[fallthrough]];
			case 'P': case 'p': shifts++; [[fallthrough]];
			case 'T': case 't': shifts++; [[fallthrough]];
			case 'G': case 'g': shifts++; [[fallthrough]];
			case 'M': case 'm': shifts++; [[fallthrough]];
			case 'K': case 'k': shifts++; break;
			default: break;
		}
		for (int i = 0; i < shifts; i++)
			value <<= 10;
		return value;
	}

	static inline size_t parseMemory(const std::string &text)
	{
		return parseMemory(text.c_str());
	}

	//! Position of the operator of an override item ("=") or of a condition
	//! (the first of "==", "!=", ">=", "<=", ">", "<" that occurs at all), or
	//! npos with op untouched.
	static inline size_t findOperator(const std::string &text, bool isCondition, std::string &op)
	{
		if (!isCondition) {
			size_t position = text.find('=');
			if (position != std::string::npos)
				op = "=";
			return position;
		}

		static const char *const operators[] = {"==", "!=", ">=", "<=", ">", "<"};
		for (const char *candidate : operators) {
			size_t position = text.find(candidate);
			if (position != std::string::npos) {
				op = candidate;
				return position;
			}
		}
		return std::string::npos;
	}
};

template <>
inline bool StringSupport::parse<std::string>(const char *text, std::string &result, std::ios_base &(*)(std::ios_base &))
{
	result = text;
	return true;
}

#endif // KORDO_STRING_SUPPORT_HPP
