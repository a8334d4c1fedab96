// Values and value channels: the texts of values, bytewise equality, and the
// checks of set, push and pop in their order, as a table of operations
// against results and messages.

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "OutputTestSupport.hpp"
#include "emu/Chan.hpp"
#include "emu/Value.hpp"

using namespace lumoemu;

namespace {

TEST(EmuValue, LayoutAndTexts)
{
	// Equality compares bytes, so the size is pinned: a changed layout could bring in padding,
	// whose content is not defined, and make equal values differ.
	static_assert(sizeof(value) == 16, "");
	EXPECT_STREQ(value_str(value_null()), "{NULL}");
	EXPECT_STREQ(value_str(value_int64(-42)), "{int64_t -42}");
	EXPECT_STREQ(value_str(value_int64(INT64_MAX)), "{int64_t 9223372036854775807}");
	EXPECT_STREQ(value_str(value_double(1.5)), "{double 1.500000e+00}");
}

TEST(EmuValue, EqualityIsBytewise)
{
	EXPECT_TRUE(value_is_equal(value_int64(7), value_int64(7)));
	// Both hold no information beyond zero, yet their types differ, so a channel can tell a zero
	// from no value at all.
	EXPECT_FALSE(value_is_equal(value_int64(0), value_null()));
	EXPECT_FALSE(value_is_equal(value_int64(1), value_double(1.0)));
	// Numerically equal, bytewise not; a NaN equals its own bytes.
	EXPECT_FALSE(value_is_equal(value_double(0.0), value_double(-0.0)));
	// The == operator would call these different. Bytewise comparison lets a channel recognise a
	// repeated NaN as the same value.
	EXPECT_TRUE(value_is_equal(value_double(NAN), value_double(NAN)));
	// The reserved word counts too.
	value odd = value_int64(7);
	odd.reserved = 1;
	EXPECT_FALSE(value_is_equal(odd, value_int64(7)));
}

TEST(EmuValue, RingKeepsThirtyTwoTexts)
{
	std::vector<const char *> texts;
	for (int i = 0; i < 32; i++)
		texts.push_back(value_str(value_int64(i)));
	// Needs its own loop after all 32 calls. Comparing each text as soon as it is made would not
	// notice that a later call had overwritten it.
	for (int i = 0; i < 32; i++)
		EXPECT_EQ(std::string(texts[i]), "{int64_t " + std::to_string(i) + "}");
	// Distinct addresses show that each call had its own buffer. A returned text is thus good for
	// 31 further calls, and must be copied if it is needed longer.
	EXPECT_EQ(std::set<const char *>(texts.begin(), texts.end()).size(), 32u);
	// The 33rd reuses the first buffer.
	EXPECT_EQ(value_str(value_null()), texts[0]);
}

TEST(EmuValueDeathTest, UnknownTypeIsFatal)
{
	value bad = value_null();
	bad.type = 3;
	// The statement runs in a child process, so the abort does not end the test program.
	EXPECT_DEATH(value_str(bad), "FATAL: value_str: unexpected value type");
}

TEST(EmuChanDeathTest, NameOf512IsFatal)
{
	chan ch;
	// 511 characters and the terminator fill 512 bytes, the longest name accepted. One character
	// more ends the program rather than being cut.
	chan_init(&ch, CHAN_SINGLE, "%s", std::string(511, 'n').c_str());
	EXPECT_EQ(strlen(ch.name), 511u);
	EXPECT_DEATH(chan_init(&ch, CHAN_SINGLE, "%s", std::string(512, 'n').c_str()),
		"FATAL: chan_init: channel name too long");
}

enum Op { SET, PUSH, POP, FLUSH };

struct Step {
	Op op;
	// The value to set or push, or for POP the value expected on top. FLUSH does not use it, and
	// the table writes N there.
	value v;
	int result;
};

// The three flags act on different checks. dirtyWrite permits further writes before the flush.
// duplicates accepts a value equal to the last one and marks the channel dirty. ignore also
// returns 0 for such a value but drops it, so the channel stays as it was.
struct ChanCase {
	const char *label;
	int type;
	// allow_dirty_write, allow_duplicates, ignore_duplicates.
	int dirtyWrite, duplicates, ignore;
	std::vector<Step> steps;
	// What readers see at the end, and the dirty mark.
	value current;
	int dirty;
	std::vector<std::string> errors;
};

// These must be defined before chanCases, which copies them: objects at namespace scope are
// initialised in their order within the file.
const value N = value_null();
const value one = value_int64(1);
const value two = value_int64(2);

// The checks run in a fixed order: kind of channel, then dirty, then duplicate. So setting 1 and
// then N without a flush reports the dirty channel, although N also equals the last value.
// Duplicates are judged against the value of the last flush: after flushing 1, setting 2 twice
// passes with dirty writes allowed, and setting 1 then fails and leaves 2 in place.
const ChanCase chanCases[] = {
	{"set_changes_and_marks_dirty", CHAN_SINGLE, 0, 0, 0, {{SET, one, 0}}, one, 1, {}},
	{"first_set_of_null_equals_initial_last", CHAN_SINGLE, 0, 0, 0, {{SET, N, -1}}, N, 0,
		{"chan_set: c: same value as last_value {NULL}"}},
	{"set_to_last_value_fails", CHAN_SINGLE, 0, 0, 0, {{SET, one, 0}, {FLUSH, N, 0}, {SET, one, -1}}, one, 0,
		{"chan_set: c: same value as last_value {int64_t 1}"}},
	{"set_to_last_value_with_duplicates", CHAN_SINGLE, 0, 1, 0, {{SET, one, 0}, {FLUSH, N, 0}, {SET, one, 0}}, one, 1,
		{}},
	{"set_to_last_value_ignored", CHAN_SINGLE, 0, 0, 1, {{SET, one, 0}, {FLUSH, N, 0}, {SET, one, 0}}, one, 0, {}},
	{"second_set_in_one_event_fails", CHAN_SINGLE, 0, 0, 0, {{SET, one, 0}, {SET, two, -1}}, one, 1,
		{"chan_set: c: cannot modify dirty channel"}},
	// Back to the last value within one event is still a second write.
	{"back_to_last_in_one_event_fails", CHAN_SINGLE, 0, 0, 0, {{SET, one, 0}, {SET, N, -1}}, one, 1,
		{"chan_set: c: cannot modify dirty channel"}},
	{"dirty_write_compares_with_last_not_current", CHAN_SINGLE, 1, 0, 0,
		{{SET, one, 0}, {FLUSH, N, 0}, {SET, two, 0}, {SET, two, 0}, {SET, one, -1}}, two, 1,
		{"chan_set: c: same value as last_value {int64_t 1}"}},
	// The second set equals the last value: dropped, the first one stays.
	{"dirty_write_and_ignore_drops_return_to_last", CHAN_SINGLE, 1, 0, 1, {{SET, one, 0}, {SET, N, 0}}, one, 1, {}},
	{"set_on_stack_fails", CHAN_STACK, 0, 0, 0, {{SET, one, -1}}, N, 0,
		{"chan_set: c: cannot set on non-single channel"}},
	{"push_on_single_fails", CHAN_SINGLE, 0, 0, 0, {{PUSH, one, -1}}, N, 0,
		{"chan_push: c: cannot push on non-stack channel"}},
	{"pop_on_single_fails", CHAN_SINGLE, 0, 0, 0, {{POP, one, -1}}, N, 0,
		{"chan_pop: c: cannot pop on non-stack channel"}},
	{"push_shows_top", CHAN_STACK, 0, 0, 0, {{PUSH, one, 0}, {FLUSH, N, 0}, {PUSH, two, 0}}, two, 1, {}},
	// The last value of a stack is its top at the flush: null when empty.
	{"push_of_null_on_fresh_stack_fails", CHAN_STACK, 0, 0, 0, {{PUSH, N, -1}}, N, 0,
		{"chan_push: c: same value as last_value {NULL}"}},
	{"push_of_last_top_fails", CHAN_STACK, 0, 0, 0, {{PUSH, one, 0}, {FLUSH, N, 0}, {PUSH, one, -1}}, one, 0,
		{"chan_push: c: same value as last_value {int64_t 1}"}},
	{"push_of_last_top_ignored", CHAN_STACK, 0, 0, 1, {{PUSH, one, 0}, {FLUSH, N, 0}, {PUSH, one, 0}}, one, 0, {}},
	{"push_then_pop_in_one_event_fails", CHAN_STACK, 0, 0, 0, {{PUSH, one, 0}, {POP, one, -1}}, one, 1,
		{"chan_pop: c: cannot modify dirty channel"}},
	{"push_then_pop_with_dirty_write", CHAN_STACK, 1, 0, 0, {{PUSH, one, 0}, {POP, one, 0}}, N, 1, {}},
	{"pop_of_empty_fails", CHAN_STACK, 0, 0, 0, {{POP, one, -1}}, N, 0, {"chan_pop: c: channel stack empty"}},
	{"pop_of_other_than_top_fails_and_keeps_stack", CHAN_STACK, 0, 0, 0, {{PUSH, one, 0}, {FLUSH, N, 0}, {POP, two, -1}},
		one, 0, {"chan_pop: c: expected value {int64_t 2} different from top of stack {int64_t 1}"}},
	// Pop has no duplicate check: the top may go back to the last value.
	{"pop_back_to_last_top", CHAN_STACK, 1, 0, 0, {{PUSH, one, 0}, {FLUSH, N, 0}, {PUSH, two, 0}, {POP, two, 0}}, one,
		1, {}},
	{"flush_of_clean_channel_fails", CHAN_SINGLE, 0, 0, 0, {{FLUSH, N, -1}}, N, 0, {"chan_flush: c: channel is not dirty"}},
};

void PrintTo(const ChanCase &c, std::ostream *out)
{
	*out << c.label;
}

class EmuChanOps : public ::testing::TestWithParam<ChanCase> {};

TEST_P(EmuChanOps, ResultsAndMessages)
{
	const ChanCase &c = GetParam();
	MessageCapture capture;
	chan ch;
	chan_init(&ch, c.type, "c");
	ch.allow_dirty_write = c.dirtyWrite;
	ch.allow_duplicates = c.duplicates;
	ch.ignore_duplicates = c.ignore;

	for (size_t i = 0; i < c.steps.size(); i++) {
		const Step &step = c.steps[i];
		int result = 0;
		switch (step.op) {
		case SET: result = chan_set(&ch, step.v); break;
		case PUSH: result = chan_push(&ch, step.v); break;
		case POP: result = chan_pop(&ch, step.v); break;
		case FLUSH: result = chan_flush(&ch); break;
		}
		// An EXPECT, so the remaining steps and the checks of the final state still run. The step
		// number counts from 0.
		EXPECT_EQ(result, step.result) << "step " << i;
	}
	// Reading gives the current value, which is the new one even before the flush. After a refused
	// step it also proves that the channel was left unchanged.
	EXPECT_TRUE(value_is_equal(chan_read(&ch), c.current)) << value_str(chan_read(&ch));
	EXPECT_EQ(ch.is_dirty, c.dirty);
	EXPECT_EQ(linesOf(capture), c.errors);
}

INSTANTIATE_TEST_SUITE_P(Table, EmuChanOps, ::testing::ValuesIn(chanCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST(EmuChan, StackHolds512)
{
	MessageCapture capture;
	chan ch;
	chan_init(&ch, CHAN_STACK, "s");
	// The 512 pushes come without a flush in between; without this flag the second one would
	// already be refused.
	ch.allow_dirty_write = 1;
	for (int i = 1; i <= 512; i++)
		ASSERT_EQ(chan_push(&ch, value_int64(i)), 0) << i;
	EXPECT_EQ(ch.data.stack.n, 512);
	// The refused push must not disturb the stack, which is why the top is read again below and
	// still has to be 512.
	EXPECT_EQ(chan_push(&ch, value_int64(513)), -1);
	EXPECT_EQ(linesOf(capture), std::vector<std::string>{"chan_push: s: channel stack full"});
	EXPECT_TRUE(value_is_equal(chan_read(&ch), value_int64(512)));
	// The flush commits the top.
	ASSERT_EQ(chan_flush(&ch), 0);
	EXPECT_TRUE(value_is_equal(ch.last_value, value_int64(512)));
}

struct CallbackLog {
	int calls = 0;
	// What the callback returns, so that a test can switch it from success to failure halfway.
	int result = 0;
};

int countingCallback(chan *, void *arg)
{
	CallbackLog *log = static_cast<CallbackLog *>(arg);
	log->calls++;
	return log->result;
}

TEST(EmuChan, DirtyCallbackOnCleanToDirtyOnly)
{
	MessageCapture capture;
	chan ch;
	chan_init(&ch, CHAN_SINGLE, "c");
	ch.allow_dirty_write = 1;
	CallbackLog log;
	ch.dirty_cb = countingCallback;
	ch.dirty_arg = &log;
	ASSERT_EQ(chan_set(&ch, one), 0);
	ASSERT_EQ(chan_set(&ch, two), 0);
	// The second set found the channel already dirty, so two writes give one call. Only after a
	// flush does the next write call again.
	EXPECT_EQ(log.calls, 1);
	ASSERT_EQ(chan_flush(&ch), 0);
	ASSERT_EQ(chan_set(&ch, one), 0);
	EXPECT_EQ(log.calls, 2);

	log.result = -1;
	// The flush is needed for the failure to show: on a dirty channel the callback would not run,
	// and the set would succeed.
	ASSERT_EQ(chan_flush(&ch), 0);
	EXPECT_EQ(chan_set(&ch, two), -1);
	EXPECT_EQ(linesOf(capture),
		(std::vector<std::string>{"set_dirty: c: dirty callback failed", "chan_set: c: set_dirty failed"}));
}

TEST(EmuChan, DebugLinesOfSet)
{
	MessageCapture capture;
	is_debug_enabled = 1;
	chan ch;
	chan_init(&ch, CHAN_SINGLE, "c");
	ch.ignore_duplicates = 1;
	ASSERT_EQ(chan_set(&ch, one), 0);
	ASSERT_EQ(chan_flush(&ch), 0);
	// The value equals the one just flushed, so it is dropped with success and logs the other
	// line. The flush in between adds no debug line.
	ASSERT_EQ(chan_set(&ch, one), 0);
	EXPECT_EQ(linesOf(capture, "DEBUG"), (std::vector<std::string>{
		"chan_set: c: sets value to {int64_t 1}", "chan_set: c: value already set to {int64_t 1}"}));
}

} // namespace
