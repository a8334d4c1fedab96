#ifndef KORDO_STRING_SUPPORT_HPP
#define KORDO_STRING_SUPPORT_HPP

#include <cctype>
#include <cstddef>
#include <ios>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

//! Text parsing for the configuration system and the environment-variable
//! reader, and text composition.  Every operation is reentrant and touches
//! only its arguments.
//!
//! `parse` is one function template: the types a stream can extract use the
//! primary definition; a type with its own text form gets an explicit
//! specialisation, declared inline in the header that defines the type,
//! before any use:
//!
//!   template <>
//!   inline bool StringSupport::parse<MyType>(const char *text, MyType &output,
//!       StringSupport::StreamSetting setting) { ... }
//!
//! The string-object form hands on to the character-string form, so it picks
//! such a specialisation up as well.
class StringSupport {
	template <typename T>
	static constexpr bool isUnsignedNumber = std::is_integral<T>::value && std::is_unsigned<T>::value
		&& !std::is_same<T, bool>::value;

	//! Whether the first non-blank character is a minus sign.
	static inline bool startsNegative(const char *text)
	{
		while (std::isspace((unsigned char) *text))
			text++;
		return *text == '-';
	}

public:
	//! The stream setting applied before reading: std::boolalpha (booleans
	//! as "true" and "false") or std::noboolalpha (booleans as 0 and 1).
	using StreamSetting = std::ios_base &(*)(std::ios_base &);

	StringSupport() = delete;

	//! Reads one T from the start of text (not null) with the stream's
	//! extraction after applying setting: leading blanks are skipped and the
	//! characters after the value are not examined ("12abc" reads as 12).
	//! Returns whether a value was read; on false, output is untouched.  An
	//! unsigned type never reads a negative number: "-5" is not read (the
	//! stream alone would wrap it to a huge value).
	template <typename T>
	static bool parse(const char *text, T &output, StreamSetting setting = std::boolalpha);

	template <typename T>
	static inline bool parse(const std::string &text, T &output, StreamSetting setting = std::boolalpha)
	{
		return parse<T>(text.c_str(), output, setting);
	}

	//! A byte count: an unsigned number with automatic base (decimal, "0x"
	//! hexadecimal, leading-0 octal; 0 when no number is there), narrowed to
	//! size_t, times 1024 per step of the unit letter right after it (K, M,
	//! G, T, P, E, either case).  Anything after that is ignored; no error is
	//! ever reported.  Bits above size_t's width are lost.
	static size_t parseMemory(const char *text);

	static inline size_t parseMemory(const std::string &text)
	{
		return parseMemory(text.c_str());
	}

	//! Position of the operator of an override item ("=") or, when
	//! isCondition, of a condition ("==", "!=", ">=", "<=", ">", "<" tried in
	//! this order; the first that occurs anywhere wins).  Sets op to it; when
	//! there is none, returns std::string::npos and leaves op unchanged.
	static size_t findOperator(const std::string &text, bool isCondition, std::string &op);

	//! Writes every value into the stream in order, with no separator.
	template <typename... TS>
	static inline void fillStream(std::ostringstream &stream, TS &&... values)
	{
		((void) (stream << std::forward<TS>(values)), ...);
	}

	//! Every value written in order with its default formatting, no separator.
	template <typename... TS>
	static inline std::string compose(TS &&... values)
	{
		std::ostringstream stream;
		fillStream(stream, std::forward<TS>(values)...);
		return stream.str();
	}
};

template <typename T>
inline bool StringSupport::parse(const char *text, T &output, StreamSetting setting)
{
	if constexpr (isUnsignedNumber<T>) {
		if (startsNegative(text))
			return false;
	}

	std::istringstream stream{std::string(text)};
	// A failed extraction writes into its target, so read into a temporary.
	T value{};
	stream >> setting >> value;
	if (stream.fail())
		return false;

	output = value;
	return true;
}

template <>
inline bool StringSupport::parse<std::string>(const char *text, std::string &output, StreamSetting)
{
	output = text;
	return true;
}

#endif // KORDO_STRING_SUPPORT_HPP
