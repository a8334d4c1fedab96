/*
 * Checks the text helpers: sizes with a unit letter, typed values read from text, the search for
 * an operator, and joining values into one string. Apart from the joining test, they run through
 * lists of inputs with known results. The tests for bool and numbers share checkParse, which sends
 * a row through the C string or std::string overload in turn and uses a sentinel to show whether
 * the output was written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/StringSupport.hpp"

namespace {
	// With a 32-bit size_t the shifts for T, P and E push out every bit, so those rows expect 0
	// there.
	constexpr bool WideSize = sizeof(size_t) >= 8;
}

TEST(StringSupportTest, ParseMemoryReadsNumberAndUnitLetter)
{
	struct Case {
		const char *text;
		size_t bytes;
	};
	// The base follows the prefix, as in C: 0x10K is 16 * 1024 = 16384 and 010 is octal 8. The
	// unit must touch the number, so "2 M" stays 2, and an unknown letter as in 7X changes
	// nothing. In 4Mb the text after the unit is ignored.
	const Case cases[] = {
		{"16M", 16777216},
		{"2k", 2048},
		{"2K", 2048},
		{"0x10K", 16384},
		{"0X10k", 16384},
		{"010", 8},
		{"512", 512},
		{"7X", 7},
		{"abc", 0},
		{"E", 0},
		{"", 0},
		{"  3G", size_t(3) << 30},
		{"1g", size_t(1) << 30},
		{"4Mb", size_t(4) << 20},
		{"2 M", 2},
		{"1T", WideSize ? size_t(1099511627776ULL) : 0},
		{"1p", WideSize ? size_t(1125899906842624ULL) : 0},
		{"1E", WideSize ? size_t(1152921504606846976ULL) : 0},
		// Shifted past size_t's width: the high bits are lost.
		{"16E", 0},
		{"3e", WideSize ? size_t(3458764513820540928ULL) : 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(StringSupport::parseMemory(c.text), c.bytes) << '"' << c.text << '"';
		EXPECT_EQ(StringSupport::parseMemory(std::string(c.text)), c.bytes) << '"' << c.text << "\" as a string";
	}
}

namespace {
	template <typename T>
	struct ParseCase {
		const char *text;
		StringSupport::StreamSetting setting;
		bool read;
		T value; //!< the output when read; otherwise the output stays at the sentinel
	};

	template <typename T>
	void checkParse(const ParseCase<T> &c, T sentinel)
	{
		for (bool asString : {false, true}) {
			SCOPED_TRACE(std::string("\"") + c.text + "\"" + (asString ? " as a string" : ""));
			T output = sentinel;
			const bool read = asString ? StringSupport::parse<T>(std::string(c.text), output, c.setting)
				: StringSupport::parse<T>(c.text, output, c.setting);
			EXPECT_EQ(read, c.read);
			// A failed parse has to leave the sentinel in place, so c.value plays no part in rows
			// where read is false.
			EXPECT_EQ(output, c.read ? c.value : sentinel);
		}
	}

	StringSupport::StreamSetting const Alpha = std::boolalpha;
	StringSupport::StreamSetting const Numeric = std::noboolalpha;
}

TEST(StringSupportTest, ParseBool)
{
	// The flag decides which spelling counts: the word true needs boolalpha and the digit 1 needs
	// noboolalpha. As a number only 0 or 1 will do, so 2 fails.
	const ParseCase<bool> cases[] = {
		{"true", Alpha, true, true},
		{"false", Alpha, true, false},
		{" true", Alpha, true, true},
		{"1", Alpha, false, false},
		{"True", Alpha, false, false},
		{"", Alpha, false, false},
		{"1", Numeric, true, true},
		{"0", Numeric, true, false},
		{"true", Numeric, false, false},
		{"2", Numeric, false, false},
	};
	for (const ParseCase<bool> &c : cases) {
		// Both sentinels, so that an untouched output is told from a written one.
		checkParse(c, true);
		checkParse(c, false);
	}
}

TEST(StringSupportTest, ParseUnsigned64)
{
	constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
	// Reading stops at the first character that does not fit, so 12abc gives 12 and 0x10 gives 0.
	// One above Max overflows and fails. A minus sign fails even for -0, where plain stream
	// extraction would accept it and wrap -5 around.
	const ParseCase<uint64_t> cases[] = {
		{" 42", Alpha, true, 42},
		{"42", Numeric, true, 42},
		{"12abc", Alpha, true, 12},
		{"0x10", Alpha, true, 0},
		{"18446744073709551615", Alpha, true, Max},
		{"18446744073709551616", Alpha, false, 0},
		{"-5", Alpha, false, 0},
		{" -0", Alpha, false, 0},
		{"abc", Alpha, false, 0},
		{"", Alpha, false, 0},
	};
	for (const ParseCase<uint64_t> &c : cases)
		checkParse(c, uint64_t(777));
}

TEST(StringSupportTest, ParseSignedAndDouble)
{
	const ParseCase<int64_t> signedCases[] = {
		{"-5", Alpha, true, -5},
		{"+7x", Alpha, true, 7},
		{"x", Alpha, false, 0},
	};
	for (const ParseCase<int64_t> &c : signedCases)
		checkParse(c, int64_t(777));

	const ParseCase<double> doubleCases[] = {
		{"4.5e3", Alpha, true, 4500.0},
		{" -2.5", Alpha, true, -2.5},
		{"0.25s", Alpha, true, 0.25},
		{"x1", Alpha, false, 0.0},
	};
	for (const ParseCase<double> &c : doubleCases)
		checkParse(c, 777.0);
}

TEST(StringSupportTest, ParseStringTakesTheWholeText)
{
	for (const char *text : {"any text  with = signs", "", " 12abc "}) {
		std::string output = "previous";
		EXPECT_TRUE(StringSupport::parse(text, output));
		EXPECT_EQ(output, text);
		output = "previous";
		EXPECT_TRUE(StringSupport::parse(std::string(text), output, std::noboolalpha));
		EXPECT_EQ(output, text);
	}
}

TEST(StringSupportTest, FindOperator)
{
	constexpr size_t None = std::string::npos;
	struct Case {
		const char *text;
		bool isCondition;
		size_t position;
		const char *op; //!< the output; "unchanged" is the value it had before
	};
	// For a condition the kind of operator outranks its position: == is found at 3 in a<b==c
	// although < comes earlier, and > at 3 in a<b>c for the same reason. An override takes the
	// first = instead, even the one inside >=.
	const Case cases[] = {
		{"a>=3", true, 1, ">="},
		{"a<b==c", true, 3, "=="},
		{"a!=b", true, 1, "!="},
		{"a<=b", true, 1, "<="},
		{"a>b", true, 1, ">"},
		{"a<b", true, 1, "<"},
		{"a<b>c", true, 3, ">"},
		{"a<=b>=c", true, 4, ">="},
		{"x=y", true, None, "unchanged"},
		{"", true, None, "unchanged"},
		{"x=y", false, 1, "="},
		{"x==y=z", false, 1, "="},
		{"a>=3", false, 2, "="},
		{"name", false, None, "unchanged"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text) + (c.isCondition ? " as a condition" : " as an override"));
		std::string op = "unchanged";
		EXPECT_EQ(StringSupport::findOperator(c.text, c.isCondition, op), c.position);
		EXPECT_EQ(op, c.op);
	}
}

TEST(StringSupportTest, ComposeWritesValuesWithoutSeparator)
{
	EXPECT_EQ(StringSupport::compose("ExternalThread-", 3, '-', 2.5, std::string("x")), "ExternalThread-3-2.5x");
	EXPECT_EQ(StringSupport::compose(), "");
	EXPECT_EQ(StringSupport::compose(true, 0u), "10");

	std::ostringstream stream;
	stream << "head:";
	StringSupport::fillStream(stream, 1, "a", 2);
	StringSupport::fillStream(stream);
	EXPECT_EQ(stream.str(), "head:1a2");
}
