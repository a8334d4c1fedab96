// The one metadata reader: comments, dotted keys, file order, numbers.

#include <climits>
#include <gtest/gtest.h>
#include <string>

#include "emu/Metadata.hpp"

using namespace lumoemu;

namespace {

// Feeds short JSON documents to the metadata reader and checks what its lookups return. One helper
// parses a document that must be valid and hands it to the dotted-key lookups, while the other
// only reports whether a text is accepted, for the syntax and nesting limits. Number conversion is
// driven by a table whose values are pasted into a small document at the same key.
json parse(const std::string &text)
{
	std::optional<json> parsed = json_parse_with_comments(text.data(), text.size());
	EXPECT_TRUE(parsed.has_value()) << text;
	return parsed ? *parsed : json();
}

// Unlike parse, a refusal is no test failure here, so callers can expect either outcome.
bool parses(const std::string &text)
{
	return json_parse_with_comments(text.data(), text.size()).has_value();
}

TEST(EmuMetadata, CommentsAreAllowedOutsideTexts)
{
	// The text value holds both comment openers, so a reader that removed comments without
	// tracking quotes would cut it short.
	json meta = parse("/* block\n comment */ {\n"
			  "  // line comment\n"
			  "  \"lumo\": { \"loom\": \"a//b/*c*/\" } /* after */\n"
			  "}\n// end");
	EXPECT_STREQ(json_dotget_string(meta, "lumo.loom"), "a//b/*c*/");
}

TEST(EmuMetadata, DottedKeysSplitAtEveryDot)
{
	// Both dotted names exist literally in the document, so a lookup that tried whole names would
	// find 7 or 1 instead of null.
	json meta = parse(R"({"lumo": {"lib": {"version": "1.13.0"}}, "lumo.pid": 7, "a": {"b.c": 1}})");
	EXPECT_STREQ(json_dotget_string(meta, "lumo.lib.version"), "1.13.0");
	// A member whose name holds a dot is never reached by a dotted key.
	EXPECT_EQ(json_dotget(meta, "lumo.pid"), nullptr);
	EXPECT_EQ(json_dotget(meta, "a.b.c"), nullptr);
	// A part before the last that is not an object.
	EXPECT_EQ(json_dotget(meta, "lumo.lib.version.major"), nullptr);
	EXPECT_EQ(json_dotget(meta, "missing"), nullptr);
}

TEST(EmuMetadata, MembersKeepFileOrder)
{
	// The order 3, 1, 20, 2 is sorted neither as numbers nor as text, so a container that sorts
	// its keys would fail the comparison.
	json meta = parse(R"({"lumo": {"mark": {"3": {}, "1": {}, "20": {}, "2": {}}}})");
	std::string order;
	for (const auto &member : json_dotget(meta, "lumo.mark")->items())
		order += member.key() + ",";
	EXPECT_EQ(order, "3,1,20,2,");
}

TEST(EmuMetadata, UnparseableDocuments)
{
	EXPECT_FALSE(parses(""));
	EXPECT_FALSE(parses("{"));
	EXPECT_FALSE(parses("{} trailing"));
	EXPECT_FALSE(parses("{\"a\": 1, }"));
	EXPECT_FALSE(parses("{\"a\": 1e400}"));
	EXPECT_FALSE(parses("/* never closed {}"));
	// The same member twice in one object has no single meaning.
	EXPECT_FALSE(parses(R"({"lumo": {"pid": 1, "pid": 2}})"));
	EXPECT_TRUE(parses(R"({"a": {"pid": 1}, "b": {"pid": 2}})"));
	// A document that is not an object parses; the loader refuses it.
	EXPECT_TRUE(parses("[1, 2]"));
}

TEST(EmuMetadata, NestingLimit)
{
	// A depth of 2 gives "[[]]". The limit itself is still accepted and one level more is refused.
	auto nested = [](int depth) {
		return std::string((size_t) depth, '[') + std::string((size_t) depth, ']');
	};
	EXPECT_TRUE(parses(nested(jsonMaxNesting)));
	EXPECT_FALSE(parses(nested(jsonMaxNesting + 1)));
}

struct NumberCase {
	const char *label;
	const char *value;
	int expected;
	// A value that is not a number also reads as 0, so this flag tells it apart from a real 0.
	bool isNumber;
};

// Values outside the int range clamp instead of wrapping: 1e12 gives INT_MAX, and so does
// 18446744073709551615, which does not even fit a signed 64-bit integer.
const NumberCase numberCases[] = {
	{"whole", "12", 12, true},
	{"fraction_truncated", "12.9", 12, true},
	{"negative_fraction_toward_zero", "-12.9", -12, true},
	{"exponent", "1.5e2", 150, true},
	{"above_int", "1e12", INT_MAX, true},
	{"below_int", "-1e12", INT_MIN, true},
	{"int_max", "2147483647", INT_MAX, true},
	{"huge_integer", "18446744073709551615", INT_MAX, true},
	{"text", "\"12\"", 0, false},
	{"boolean", "true", 0, false},
	{"null", "null", 0, false},
	{"object", "{}", 0, false},
};

class EmuMetadataNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EmuMetadataNumbers, TruncatedTowardZeroOrZero)
{
	// The value is inserted without quotes, so the text case brings its own and becomes {"lumo":
	// {"pid": "12"}}.
	json meta = parse(std::string("{\"lumo\": {\"pid\": ") + GetParam().value + "}}");
	EXPECT_EQ(json_dotget_int(meta, "lumo.pid"), GetParam().expected);
	EXPECT_EQ(json_dotget_number(meta, "lumo.pid").has_value(), GetParam().isNumber);
}

INSTANTIATE_TEST_SUITE_P(Values, EmuMetadataNumbers, ::testing::ValuesIn(numberCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuMetadata, MissingNumberReadsZero)
{
	json meta = parse("{}");
	EXPECT_EQ(json_dotget_int(meta, "lumo.pid"), 0);
	EXPECT_FALSE(json_dotget_number(meta, "lumo.pid").has_value());
}

TEST(EmuMetadata, TextsEndAtTheirFirstNul)
{
	json meta = parse(R"({"lumo": {"part": "thread\u0000x", "n": 3}})");
	EXPECT_STREQ(json_dotget_string(meta, "lumo.part"), "thread");
	EXPECT_EQ(json_dotget_string(meta, "lumo.n"), nullptr);
}

} // namespace
