// The message convention shared by the emulator and the utilities.

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;

namespace {

// Runs the emulator's message functions while a MessageCapture holds their output, and compares it
// with the exact text expected. A table drives one parameterised test: the case's function emits a
// message, the error-text placeholder in a copy of the expected text is filled in, and the two are
// compared. Separate tests cover an empty format, a null program name, errno after a message and
// the abort of a fatal one.
struct MessageCase {
	const char *label;
	void (*emit)();
	// With the system's error text for ENOENT in place of "%e".
	const char *expected;
};

void expectedText(std::string &text)
{
	// The system's wording for ENOENT can differ between platforms, so it is looked up at run
	// time. A text without the placeholder stays unchanged.
	size_t at = text.find("%e");
	if (at != std::string::npos)
		text.replace(at, 2, strerror(ENOENT));
}

// The lambdas capture nothing, so they convert to the plain function pointer in emit. The colon
// case sets errno right before its call, which keeps it independent of earlier cases.
const MessageCase messageCases[] = {
	{"error_with_function", [] { error("load_obs", "open %s failed", "x"); },
		"lumoemu: ERROR: load_obs: open x failed\n"},
	{"colon_adds_error_text", [] { errno = ENOENT; error("load_obs", "open %s failed:", "x"); },
		"lumoemu: ERROR: load_obs: open x failed: %e\n"},
	{"newline_kept", [] { error("f", "text\n"); }, "lumoemu: ERROR: f: text\n"},
	{"carriage_return_kept", [] { info("%5.1f%% done   \r", 50.0); }, "lumoemu: INFO:  50.0% done   \r"},
	{"warning_has_no_function", [] { warning("stream '%s' has zero events", "a"); },
		"lumoemu: WARN: stream 'a' has zero events\n"},
	{"info_has_no_function", [] { info("loaded %ld streams", 2L); }, "lumoemu: INFO: loaded 2 streams\n"},
	{"verr_without_function", [] { verr("ERROR", nullptr, "x"); }, "lumoemu: ERROR: x\n"},
	{"debug_off_prints_nothing", [] { debug("f", "hidden"); }, ""},
	{"debug_on", [] { is_debug_enabled = 1; debug("stream_load", "loading %s", "a"); },
		"lumoemu: DEBUG: stream_load: loading a\n"},
};

class EmuMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(EmuMessages, Formats)
{
	MessageCapture capture;
	GetParam().emit();
	std::string expected = GetParam().expected;
	expectedText(expected);
	EXPECT_EQ(capture.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Convention, EmuMessages, ::testing::ValuesIn(messageCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuMessagesFormat, EmptyFormatAddsNoNewline)
{
	MessageCapture capture;
	verr("INFO", nullptr, "%s", "");
	// "%s" is not empty: a newline follows.  A truly empty format adds none.
	EXPECT_EQ(capture.text(), "lumoemu: INFO: \n");
	// Without this the second comparison would also see the first message.
	capture.clear();
	const char *empty = "";
	// An empty format consumes no argument, so the 0 is ignored.
	verr("INFO", nullptr, empty, 0);
	EXPECT_EQ(capture.text(), "lumoemu: INFO: ");
}

TEST(EmuMessagesFormat, WithoutProgramName)
{
	MessageCapture capture;
	progname = nullptr;
	error("f", "x");
	EXPECT_EQ(capture.text(), "ERROR: f: x\n");
}

TEST(EmuMessagesFormat, ErrnoSurvivesTheMessage)
{
	MessageCapture capture;
	errno = EACCES;
	error("f", "x:");
	EXPECT_EQ(errno, EACCES);
}

TEST(EmuMessagesDeathTest, FatalAborts)
{
	EXPECT_DEATH(vdie("system_get_lpt", "inconsistent stream in lpt map"),
		"FATAL: system_get_lpt: inconsistent stream in lpt map");
}

} // namespace
