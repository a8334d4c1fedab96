/*
 * Tables of texts go through ConfigSupport::parseCompletely for the unsigned, bool, double and
 * memory size kinds, and each row states whether the text is accepted and which value results. The
 * output variable starts from a known value, so the tests also show that a refused text leaves it
 * untouched. The last test contrasts this with the lenient reading that StringifiedMemorySize has
 * outside the configuration.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/StringifiedMemorySize.hpp"
#include "support/config/ConfigSupport.hpp"

namespace {
	// Texts that a configuration accepts only when they read whole.
	struct IntegerCase {
		const char *text;
		bool accepted;
		uint64_t value;
	};

	// The third and fourth rows sit on both sides of the limit: 2^64 - 1 is read, 2^64 is refused
	// rather than wrapped to 0. " -0" is refused for its sign although its value would fit.
	const IntegerCase integerCases[] = {
		{"42", true, 42},
		{" 42 ", true, 42},
		{"18446744073709551615", true, UINT64_MAX},
		{"18446744073709551616", false, 0},
		{"12abc", false, 0},
		{"-1", false, 0},
		{" -0", false, 0},
		{"1e3", false, 0},
		{"", false, 0},
		{"abc", false, 0},
	};

	TEST(ConfigSupportTest, UnsignedReadsWholeNonNegativeNumbersOnly)
	{
		for (const IntegerCase &c : integerCases) {
			// 7 is the value of no accepted row, so finding it afterwards proves that a refusal
			// wrote nothing.
			uint64_t value = 7;
			EXPECT_EQ(ConfigSupport::parseCompletely(std::string(c.text), value), c.accepted) << c.text;
			EXPECT_EQ(value, c.accepted ? c.value : 7u) << c.text;
		}
	}

	TEST(ConfigSupportTest, BoolReadsOnlyTheWords)
	{
		const struct {
			const char *text;
			bool accepted;
			bool value;
		} cases[] = {
			{"true", true, true}, {"false", true, false}, {" true ", true, true},
			{"1", false, false}, {"0", false, false}, {"True", false, false}, {"truex", false, false}, {"", false, false},
		};
		for (const auto &c : cases) {
			// Starting from true makes the "false" row prove a write, and the refused rows prove
			// that none happened.
			bool value = true;
			EXPECT_EQ(ConfigSupport::parseCompletely(std::string(c.text), value), c.accepted) << c.text;
			if (c.accepted)
				EXPECT_EQ(value, c.value) << c.text;
			else
				EXPECT_TRUE(value) << c.text;
		}
	}

	TEST(ConfigSupportTest, DoubleReadsWholeNumbers)
	{
		// "1e400" is well formed but exceeds the range of a double, so it is refused instead of
		// becoming infinity.
		const struct {
			const char *text;
			bool accepted;
			double value;
		} cases[] = {
			{"0.25", true, 0.25}, {"1", true, 1.0}, {"4.5e3", true, 4500.0}, {"-2.5", true, -2.5},
			{"0.25x", false, 0}, {"half", false, 0}, {"1e400", false, 0}, {"", false, 0},
		};
		for (const auto &c : cases) {
			double value = 9.0;
			EXPECT_EQ(ConfigSupport::parseCompletely(std::string(c.text), value), c.accepted) << c.text;
			EXPECT_EQ(value, c.accepted ? c.value : 9.0) << c.text;
		}
	}

	struct MemoryCase {
		const char *text;
		bool accepted;
		size_t value;
	};

	// The number follows the C prefixes: "0x10K" is 16 * 1024 = 16384 and "010" is octal 8. Either
	// sign is refused, even a plus.
	const MemoryCase memoryCases[] = {
		{"16M", true, (size_t) 16 << 20},
		{"2k", true, 2048},
		{"0x10K", true, 16384},
		{"010", true, 8},
		{"512", true, 512},
		{" 1G ", true, (size_t) 1 << 30},
		{"0", true, 0},
		{"7X", false, 0},
		{"16MB", false, 0},
		{"sixteen", false, 0},
		{"E", false, 0},
		{"", false, 0},
		{"-1", false, 0},
		{"+1", false, 0},
	};

	TEST(ConfigSupportTest, MemoryReadsNumberAndOneUnitLetter)
	{
		for (const MemoryCase &c : memoryCases) {
			StringifiedMemorySize value(5);
			EXPECT_EQ(ConfigSupport::parseCompletely(std::string(c.text), value), c.accepted) << c.text;
			EXPECT_EQ((size_t) value, c.accepted ? c.value : 5u) << c.text;
		}
	}

	TEST(ConfigSupportTest, MemoryThatDoesNotFitIsRefused)
	{
		const size_t largest = std::numeric_limits<size_t>::max();
		StringifiedMemorySize value;
		EXPECT_TRUE(ConfigSupport::parseCompletely(std::to_string(largest), value));
		EXPECT_EQ((size_t) value, largest);
		// With a 64-bit size_t, largest >> 9 is 2^55 - 1, and times 1024 that passes 2^64. The
		// next line shifts by 10, and (2^54 - 1) * 1024 = 2^64 - 1024 still fits.
		EXPECT_FALSE(ConfigSupport::parseCompletely(std::to_string(largest >> 9) + "K", value));
		EXPECT_TRUE(ConfigSupport::parseCompletely(std::to_string(largest >> 10) + "K", value));
		EXPECT_FALSE(ConfigSupport::parseCompletely("99999999999999999999999", value));
	}

	TEST(StringifiedMemorySizeTest, StringAssignmentAndParseAreLenient)
	{
		// Outside the configuration the memory syntax never fails.
		StringifiedMemorySize size;
		EXPECT_EQ((size_t) size, 0u);
		size = std::string("16M");
		EXPECT_EQ((size_t) size, (size_t) 16 << 20);
		// The unknown unit is dropped and the 7 kept, where parseCompletely refuses the same text.
		size = std::string("7X");
		EXPECT_EQ((size_t) size, 7u);

		StringifiedMemorySize parsed(3);
		EXPECT_TRUE(StringSupport::parse<StringifiedMemorySize>("2k", parsed));
		EXPECT_EQ((size_t) parsed, 2048u);
		EXPECT_TRUE(StringSupport::parse<StringifiedMemorySize>("abc", parsed));
		EXPECT_EQ((size_t) parsed, 0u);
	}
}
