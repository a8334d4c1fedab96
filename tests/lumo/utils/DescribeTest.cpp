// The dump's renderer of descriptions, over signatures compiled by the
// registry and payloads held in buffers of exactly their size, so that a
// read past a payload is reported under AddressSanitizer.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Describe.hpp"
#include "emu/Messages.hpp"
#include "emu/Model.hpp"
#include "lumo/support/TraceWriter.hpp"

using lumoemu::evspec;
using testtrace::fields;
using testtrace::le;

namespace {

// Gathers the diagnostics reported while an object of this class is in scope. The sink receives a
// pointer to the object, so the object must stay where it was built, and two alive at once would
// replace each other's sink. The tests create one only after the signature has compiled, so the
// text holds just what rendering reports.
class Messages {
	std::string _text;

public:
	Messages()
	{
		// The expected messages start with this name, as in "lumodump: ERROR: print_arg: ...",
		// although the renderer runs inside the test program here.
		lumoemu::progname = "lumodump";
		// The lambda captures nothing, so it can be passed as a plain function; the object travels
		// as the last argument and comes back as "self".
		lumoemu::set_message_sink(
			[](const char *line, size_t length, void *self) {
				static_cast<Messages *>(self)->_text.append(line, length);
			},
			this);
	}
	~Messages()
	{
		// The sink must go before _text is destroyed, or a later message would be appended to a
		// dead object.
		lumoemu::set_message_sink(nullptr, nullptr);
		lumoemu::progname = nullptr;
	}
	const std::string &text() const
	{
		return _text;
	}
};

// The '+' marks the signature as jumbo. The string comes last, after the eight numbers, which have
// fixed sizes.
const char *const signature = "6Zz+(u8 a, i8 b, u16 c, i16 d, u32 e, i32 f, u64 g, i64 h, str s)";

// The arguments of the signature above: a=255 b=-1 c=65535 d=-2 e=4294967295
// f=-3 g=2^64-1 h=-2^63, s="text".
std::vector<uint8_t> allTypesPayload(const std::string &text = "text")
{
	std::vector<uint8_t> data = fields({le<uint8_t>(255), le<int8_t>(-1), le<uint16_t>(65535), le<int16_t>(-2),
		le<uint32_t>(4294967295u), le<int32_t>(-3), le<uint64_t>(UINT64_MAX), le<int64_t>(INT64_MIN)});
	data.insert(data.end(), text.begin(), text.end());
	// The renderer needs this NUL inside the payload to accept the text.
	data.push_back(0);
	// With the default text the numbers take 30 bytes and "text" with its NUL takes 5, so the size
	// field holds 35 and the whole payload is 39 bytes.
	std::vector<uint8_t> payload = le<uint32_t>((uint32_t) data.size());
	payload.insert(payload.end(), data.begin(), data.end());
	return payload;
}

struct Case {
	const char *label;
	std::string description;
	// Expected text, or the first error line without the program name.
	std::string expected;
	// False expects status 0, the exact text and no message at all; true expects status -1 and the
	// error line.
	bool fails = false;
};

// Runs one test for each Case. The plain TESTs further down share the suite name but not this
// fixture.
class Describe : public ::testing::TestWithParam<Case> {};

// Renders into a buffer of the dump's size.
int render(const evspec &spec, const std::vector<uint8_t> &payload, std::string &out, size_t size = 1024)
{
	// Exactly the payload's bytes on the heap.
	std::vector<uint8_t> copy(payload);
	// The buffer starts zeroed, so it reads as an empty string if a failing render writes nothing
	// into it.
	std::vector<char> buffer(size);
	int status = lumodump::describe_event(spec, copy.empty() ? nullptr : copy.data(), copy.size(), buffer.data(), size);
	out = buffer.data();
	return status;
}

} // namespace

// Checks one template against the fixed payload. The description is set after compiling, so the
// same signature serves every case, good or bad.
TEST_P(Describe, RendersTheTemplate)
{
	const Case &c = GetParam();
	evspec spec{};
	const lumoemu::ev_decl decl = {signature, nullptr};
	ASSERT_EQ(lumoemu::ev_spec_compile(&spec, &decl), 0);
	// Only the pointer is stored here; it stays valid because the Case belongs to the test's
	// parameter, which outlives the rendering.
	spec.description = c.description.c_str();
	Messages messages;
	std::string out;
	int status = render(spec, allTypesPayload(), out);
	if (c.fails) {
		EXPECT_EQ(status, -1) << out;
		// The newline closes the searched text, so a message that merely begins like the expected
		// one does not match.
		EXPECT_NE(messages.text().find("lumodump: ERROR: describe_event: " + c.expected + "\n"), std::string::npos)
			<< messages.text();
	} else {
		EXPECT_EQ(status, 0) << messages.text();
		EXPECT_EQ(out, c.expected);
		EXPECT_EQ(messages.text(), "");
	}
}

// Several cases sit in pairs around a limit. A name of 63 characters passes the length check and
// fails only in the lookup, while 64 is already too long; a description of 1023 characters fits
// the 1024-byte buffer with its NUL, and 1024 does not.
INSTANTIATE_TEST_SUITE_P(Templates, Describe,
	::testing::Values(Case{"plain", "no references", "no references"},
		Case{"percent", "100%% done", "100% done"},
		Case{"default formats", "%{a} %{b} %{c} %{d} %{e} %{f} %{g} %{h} '%{s}'",
			"255 -1 65535 -2 4294967295 -3 18446744073709551615 -9223372036854775808 'text'"},
		Case{"own formats", "%#llx{g} %5u{a}|%-4d{b}|%08x{e} %.2s{s} %lld{h}",
			"0xffffffffffffffff   255|-1  |ffffffff te -9223372036854775808"},
		// A conversion of another width than the argument's still reads the
		// argument as its own type.
		Case{"widths converted", "%x{g} %llu{a} %hhd{b}", "ffffffff 255 -1"},
		Case{"reference at both ends", "%{a}x%{a}", "255x255"},
		Case{"truncated percent", "ends with %", "truncated '%' format", true},
		Case{"missing name", "%{}", "missing argument name", true},
		Case{"bad name", "%{-a}", "bad argument name", true},
		Case{"name not closed", "%{ab-}", "expecting closing bracket", true},
		Case{"end inside the name", "%{ab", "unexpected end of argument name", true},
		Case{"name too long", "%{" + std::string(64, 'n') + "}", "argument name too long", true},
		Case{"longest name", "%{" + std::string(63, 'n') + "}", "cannot find argument " + std::string(63, 'n'), true},
		Case{"end inside the format", "%5", "unexpected end of format", true},
		Case{"no bracket after the format", "%5!{a}", "expecting opening bracket", true},
		Case{"format too long", "%" + std::string(63, '0') + "u{a}", "format too long", true},
		Case{"unknown argument", "%{zz}", "cannot find argument zz", true},
		Case{"string conversion of a number", "%s{a}", "cannot print argument a", true},
		Case{"number conversion of a string", "%d{s}", "cannot print argument s", true},
		Case{"conversion that writes", "%n{a}", "cannot print argument a", true},
		Case{"longest description", std::string(1023, 'x'), std::string(1023, 'x')},
		Case{"description over the buffer", std::string(1024, 'x'), "description too long for buffer", true}),
	[](const ::testing::TestParamInfo<Case> &info) {
		// GoogleTest accepts only letters, digits and underscores in these names, so "own formats"
		// becomes "own_formats". Labels must still differ after this change, since duplicate names
		// are refused.
		std::string name = info.param.label;
		for (char &ch : name) {
			if (!isalnum((unsigned char) ch))
				ch = '_';
		}
		return name;
	});

// Tests each side of the limit, where the NUL needs a byte too. The value of g prints as 20
// digits, so 20 bytes fail and 21 succeed; "ab" plus "text" is 6 characters, so 6 bytes fail and 7
// succeed.
TEST(Describe, ArgumentsThatDoNotFitTheBuffer)
{
	evspec spec{};
	const lumoemu::ev_decl decl = {signature, nullptr};
	ASSERT_EQ(lumoemu::ev_spec_compile(&spec, &decl), 0);
	struct {
		const char *description;
		size_t size;
		const char *message;
	} cases[] = {
		{"%{g}", 20, "lumodump: ERROR: print_arg: no space for argument\n"},
		{"%{g}", 21, nullptr},
		{"ab%{s}", 6, "lumodump: ERROR: print_arg: no space for string argument\n"},
		{"ab%{s}", 7, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.description) + " in " + std::to_string(c.size));
		spec.description = c.description;
		Messages messages;
		std::string out;
		int status = render(spec, allTypesPayload(), out, c.size);
		if (c.message == nullptr) {
			EXPECT_EQ(status, 0) << messages.text();
		} else {
			EXPECT_EQ(status, -1);
			// Only the start is compared, because callers of print_arg may add lines of their own
			// after the first one.
			EXPECT_EQ(messages.text().substr(0, strlen(c.message)), c.message);
		}
	}
}

// A payload shorter than the signature, or a text that does not end inside
// it, fails the description instead of reading past the record.
TEST(Describe, ShortAndCorruptPayloads)
{
	// A null "expected" means that rendering must fail. Jumbo payloads are written out with their
	// size: in "text without its NUL" the 5 counts four bytes of typeid and the 'a', and in "text
	// ending at the last byte" the 6 also counts the NUL.
	struct {
		const char *label;
		const char *signature;
		const char *description;
		std::vector<uint8_t> payload;
		const char *expected;
	} cases[] = {
		{"two bytes for two u32", "6Tc(u32 taskid, u32 typeid)", "creates task %{taskid} with type %{typeid}", {7, 0},
			nullptr},
		{"second argument cut", "6Tc(u32 taskid, u32 typeid)", "creates task %{taskid} with type %{typeid}",
			{7, 0, 0, 0, 3, 0}, nullptr},
		{"no payload", "6Tx(u32 taskid)", "executes %{taskid}", {}, nullptr},
		{"text without its NUL", "6Yc+(u32 typeid, str label)", "label \"%{label}\"", {5, 0, 0, 0, 3, 0, 0, 0, 'a'},
			nullptr},
		{"text starting at the end", "6Yc+(u32 typeid, str label)", "label \"%{label}\"", {4, 0, 0, 0, 3, 0, 0, 0},
			nullptr},
		{"jumbo size only", "6Yc+(u32 typeid, str label)", "type %{typeid}", {0, 0, 0, 0}, nullptr},
		{"whole payload", "6Tc(u32 taskid, u32 typeid)", "creates task %{taskid} with type %{typeid}",
			{7, 0, 0, 0, 3, 0, 0, 0}, "creates task 7 with type 3"},
		{"text ending at the last byte", "6Yc+(u32 typeid, str label)", "label \"%{label}\"",
			{6, 0, 0, 0, 3, 0, 0, 0, 'a', 0}, "label \"a\""},
		// Only the arguments named need to be there.
		{"unused argument missing", "6Tc(u32 taskid, u32 typeid)", "task %{taskid}", {7, 0, 0, 0}, "task 7"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		evspec spec{};
		const lumoemu::ev_decl decl = {c.signature, nullptr};
		ASSERT_EQ(lumoemu::ev_spec_compile(&spec, &decl), 0);
		spec.description = c.description;
		Messages messages;
		std::string out;
		// The render helper copies the payload to a heap block of its exact size, so even one byte
		// read too far is caught under AddressSanitizer.
		int status = render(spec, c.payload, out);
		if (c.expected != nullptr) {
			EXPECT_EQ(status, 0) << messages.text();
			EXPECT_EQ(out, c.expected);
		} else {
			EXPECT_EQ(status, -1) << out;
			// The argument's name is left out of the search, since the cases fail on different
			// arguments.
			EXPECT_NE(messages.text().find("ERROR: describe_event: cannot print argument"), std::string::npos)
				<< messages.text();
		}
	}
}
