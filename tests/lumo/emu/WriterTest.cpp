// The visualiser writers: the three files of a trace against golden files
// written by hand from the formats, the flags of a registration, the
// errors of opening, registering, advancing and closing, and the files
// created without following links.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputTestSupport.hpp"
#include "emu/Recorder.hpp"
#include "lumo/vistel/VistelCheck.hpp"
#include "lumo/vistel/VistelGolden.hpp"

using namespace lumoemu;

namespace {

// The time is padded to 20 digits, so the header has the same length for any time and can be
// rewritten in place when the trace is closed. A time of 77 becomes eighteen zeros and 77.
std::string header(long long endTime, int rows)
{
	char text[128];
	snprintf(text, sizeof(text), "#Vistel (19/01/38 at 03:14):%020lld_ns:0:1:1(%d:1)\n", endTime, rows);
	return text;
}

// The order of the members matters: capture needs the path of dir, and r, declared last, is
// destroyed first, while the directory its files lie in still exists.
class EmuWriter : public ::testing::Test {
protected:
	TempDir dir;
	MessageCapture capture{dir.path()};
	bay b;
	recorder r;

	void SetUp() override
	{
		b.state = BAY_READY;
		// The traces open without the configuration copy.
		r.dir = dir.path();
	}

	vsq *open(const char *name, int64_t rows)
	{
		// The ASSERT macros return without a value, so they cannot be used in a function that
		// returns a pointer. After a failure the caller gets the null pointer.
		vsq *q = recorder_add_vsq(&r, name, rows);
		EXPECT_NE(q, nullptr) << capture.text();
		return q;
	}

	// recorder_finish refuses a trace with an unlabelled row, so a test that closes its trace
	// calls this first or sets the labels itself.
	void labelRows(vsq *q)
	{
		for (int64_t i = 0; i < q->rows.nrows; i++)
			ASSERT_EQ(vsr_add(&q->rows, i, ("row " + std::to_string(i)).c_str()), 0);
	}

	// One event: the traces move to time, the changes happen, the bay
	// propagates.
	void event(int64_t time, const std::function<void()> &changes)
	{
		// Time moves first because a record carries the time its trace has when the bay
		// propagates, and chan_set alone writes nothing. A failed ASSERT inside changes leaves
		// only that function, so the propagation still runs.
		ASSERT_EQ(recorder_advance(&r, time), 0) << capture.text();
		changes();
		ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
	}
};

TEST_F(EmuWriter, EventConfigurationGolden)
{
	vsq *q = open("t", 1);
	labelRows(q);
	vsc_type *state = vsc_add_type(&q->conf, 4, "Thread: thread state");
	ASSERT_NE(state, nullptr);
	ASSERT_NE(vsc_add_value(state, 0, "Unknown"), nullptr);
	ASSERT_NE(vsc_add_value(state, 1, "Running"), nullptr);
	ASSERT_NE(vsc_add_value(state, 10, "Ten"), nullptr);
	// Wider than the field: one blank still follows.
	ASSERT_NE(vsc_add_value(state, 12345, "Wide"), nullptr);
	ASSERT_NE(vsc_add_type(&q->conf, 6, "Thread: CPU affinity"), nullptr);
	ASSERT_NE(vsc_add_type(&q->conf, 1234567890, "Wide type"), nullptr);
	// The entry found is the very one vsc_add_type returned, although two more types were added
	// since.
	EXPECT_EQ(vsc_find_type(&q->conf, 4), state);
	EXPECT_EQ(vsc_find_value(state, 10)->label, "Ten");
	EXPECT_EQ(vsc_find_value(state, 2), nullptr);
	ASSERT_EQ(recorder_finish(&r), 0) << capture.text();

	// Type numbers are left-aligned in ten columns and value numbers in four, with one blank after
	// the field: 10 is followed by three blanks, and 1234567890 fills its field. A type without
	// values still gets its VALUES line. The file can be compared only after recorder_finish, as
	// the configuration is written at close.
	EXPECT_EQ(readFile(dir / "t.vsc"), std::string(vistel::goldenConfigPrefix) +
		"\n"
		"\n"
		"EVENT_TYPE\n"
		"0 4          Thread: thread state\n"
		"VALUES\n"
		"0    Unknown\n"
		"1    Running\n"
		"10   Ten\n"
		"12345 Wide\n"
		"\n"
		"\n"
		"EVENT_TYPE\n"
		"0 6          Thread: CPU affinity\n"
		"VALUES\n"
		"\n"
		"\n"
		"EVENT_TYPE\n"
		"0 1234567890 Wide type\n"
		"VALUES\n");
}

TEST_F(EmuWriter, RowNamesGolden)
{
	vsq *q = open("t", 3);
	// Labelled in any order; written row 0 first.
	ASSERT_EQ(vsr_add(&q->rows, 2, "vCPU 0.*"), 0);
	ASSERT_EQ(vsr_add(&q->rows, 0, "TH 1.1"), 0);
	ASSERT_EQ(vsr_add(&q->rows, 1, " CPU 0.0"), 0);
	ASSERT_EQ(recorder_finish(&r), 0);
	// The blank before "CPU 0.0" belongs to the label and is kept. The THREAD size is the number
	// of rows the trace was opened with.
	EXPECT_EQ(readFile(dir / "t.row"),
		"LEVEL NODE SIZE 1\n"
		"hostname\n"
		"\n"
		"LEVEL THREAD SIZE 3\n"
		"TH 1.1\n"
		" CPU 0.0\n"
		"vCPU 0.*\n");
}

TEST_F(EmuWriter, BodyGoldenUnderEveryFlag)
{
	vsq *q = open("flags", 2);
	// Nothing is registered here, so this trace shows what one without records looks like at the
	// end.
	vsq *empty = open("empty", 3);
	labelRows(q);
	labelRows(empty);
	// Each registration below has a type of its own from 10 to 17, so the type in a record tells
	// which channel and flags produced it.
	for (int type = 10; type <= 17; type++)
		ASSERT_NE(vsc_add_type(&q->conf, type, ("type " + std::to_string(type)).c_str()), nullptr);

	chan sdn, plain, next, zero, skipdup, emitdup, wide;
	makeChan(b, sdn, "sdn");
	makeChan(b, plain, "plain");
	makeChan(b, next, "next");
	makeChan(b, zero, "zero");
	makeChan(b, skipdup, "skipdup");
	makeChan(b, emitdup, "emitdup");
	makeChan(b, wide, "wide");
	// Emitted again with the same value, as a mux output is.
	sdn.allow_duplicates = skipdup.allow_duplicates = emitdup.allow_duplicates = 1;

	vst *body = &q->body;
	// Rows count from 0 here and from 1 in the file, so the records of this registration carry row
	// 1.
	ASSERT_EQ(vst_register(body, 0, 10, &b, &sdn, VST_SKIPDUPNULL), 0);
	ASSERT_EQ(vst_register(body, 1, 11, &b, &plain, 0), 0);
	ASSERT_EQ(vst_register(body, 1, 12, &b, &next, VST_NEXT), 0);
	ASSERT_EQ(vst_register(body, 0, 13, &b, &zero, VST_ZERO), 0);
	// One channel under a second pair writes its own records.
	ASSERT_EQ(vst_register(body, 1, 16, &b, &zero, VST_ZERO | VST_NEXT), 0);
	ASSERT_EQ(vst_register(body, 1, 14, &b, &skipdup, VST_SKIPDUP), 0);
	ASSERT_EQ(vst_register(body, 0, 15, &b, &emitdup, VST_EMITDUP), 0);
	ASSERT_EQ(vst_register(body, 0, 17, &b, &wide, 0), 0);

	// Null and 0 are told apart here. The 0 of "next" becomes 1 under VST_NEXT, and the 0 of
	// "zero" is written twice: as 0 for type 13 and, with VST_NEXT added, as 1 for type 16.
	event(10, [&] {
		ASSERT_EQ(chan_set(&sdn, null()), 0);
		ASSERT_EQ(chan_set(&plain, i64(3)), 0);
		ASSERT_EQ(chan_set(&next, i64(0)), 0);
		ASSERT_EQ(chan_set(&zero, i64(0)), 0);
		ASSERT_EQ(chan_set(&skipdup, i64(3)), 0);
		ASSERT_EQ(chan_set(&emitdup, i64(2)), 0);
	});
	// "next" and "zero" are not set in this event, so they write nothing, while "plain" goes from
	// 3 to null and writes 0.
	event(20, [&] {
		ASSERT_EQ(chan_set(&sdn, null()), 0);
		ASSERT_EQ(chan_set(&plain, null()), 0);
		ASSERT_EQ(chan_set(&skipdup, i64(3)), 0);
		ASSERT_EQ(chan_set(&emitdup, i64(2)), 0);
	});
	// 41 is written as 42 under VST_NEXT. The 4 on "skipdup" differs from the last value 3, so it
	// is not skipped.
	event(30, [&] {
		ASSERT_EQ(chan_set(&sdn, i64(5)), 0);
		ASSERT_EQ(chan_set(&next, i64(41)), 0);
		ASSERT_EQ(chan_set(&skipdup, i64(4)), 0);
	});
	// VST_SKIPDUPNULL skips a repeated null only, so the second 5 is written.
	event(40, [&] {
		ASSERT_EQ(chan_set(&sdn, i64(5)), 0);
		ASSERT_EQ(chan_set(&wide, i64(INT64_MIN)), 0);
	});
	// The last event changes nothing.
	ASSERT_EQ(recorder_advance(&r, 12345), 0);
	ASSERT_EQ(recorder_finish(&r), 0) << capture.text();

	// The fields that vary are the last four: row, time, type and value. The two records of type
	// 13 and type 16 come from one channel and follow the order of registration.
	EXPECT_EQ(readFile(dir / "flags.vst"), header(12345, 2) +
		// 10: null is written as 0 whatever the flags; 0 is written as
		// 1 with VST_NEXT and as 0 with VST_ZERO.
		"2:0:1:1:1:10:10:0\n"
		"2:0:1:1:2:10:11:3\n"
		"2:0:1:1:2:10:12:1\n"
		"2:0:1:1:1:10:13:0\n"
		"2:0:1:1:2:10:16:1\n"
		"2:0:1:1:2:10:14:3\n"
		"2:0:1:1:1:10:15:2\n"
		// 20: the repeated null and the repeated 3 are skipped, the
		// repeated 2 of VST_EMITDUP is not.
		"2:0:1:1:2:20:11:0\n"
		"2:0:1:1:1:20:15:2\n"
		"2:0:1:1:1:30:10:5\n"
		"2:0:1:1:2:30:12:42\n"
		"2:0:1:1:2:30:14:4\n"
		// 40: a repeated non-null value is written again.
		"2:0:1:1:1:40:10:5\n"
		"2:0:1:1:1:40:17:-9223372036854775808\n");
	// No records: the header alone, with the time of the last event.
	EXPECT_EQ(readFile(dir / "empty.vst"), header(12345, 3));

	vistel::CheckResult check = vistel::checkTraceDir(dir.path());
	EXPECT_TRUE(check.ok()) << check.errorText();
}

// Every field of a record is formatted by hand: each width from one digit
// to the widest int64, with the sign, in the row, time, type and value.
TEST_F(EmuWriter, BodyNumbersAtEveryWidth)
{
	// Row 99999 is written as 100000, the widest row of this trace.
	vsq *q = open("widths", 100000);
	labelRows(q);
	chan c;
	makeChan(b, c, "c");
	c.allow_duplicates = 1;
	// The first width gives 0 and then -0, which is the same value again. VST_EMITDUP writes the
	// repeat and VST_ZERO allows the 0.
	ASSERT_EQ(vst_register(&q->body, 99999, INT64_MAX, &b, &c, VST_EMITDUP | VST_ZERO), 0);

	std::string want;
	int64_t time = 0;
	int64_t power = 1;
	// power is 10 to the digits - 1, so two digits give 10 and 99. The step increments digits
	// before it tests it, so after the last round power is left alone: 10 to the 19 does not fit
	// in an int64.
	for (int digits = 1; digits <= 19; digits++, power = digits <= 19 ? power * 10 : power) {
		// The smallest and the largest numbers of that width.
		int64_t smallest = digits == 1 ? 0 : power;
		// For 19 digits power * 10 would overflow, so the largest int64 stands in for it.
		int64_t largest = digits == 19 ? INT64_MAX : power * 10 - 1;
		for (int64_t x : {smallest, largest}) {
			for (int64_t v : {x, -x}) {
				// The numbers only grow, so time equals x and gets tested at every width too. The
				// negative value follows at the same time, which recorder_advance accepts.
				time = std::max(time, x);
				event(time, [&] { ASSERT_EQ(chan_set(&c, i64(v)), 0); });
				want += "2:0:1:1:100000:" + std::to_string(time) + ":9223372036854775807:" + std::to_string(v) + "\n";
			}
		}
	}
	// The smallest int64 has no positive counterpart, so the negation in the loop never reaches
	// it.
	event(time, [&] { ASSERT_EQ(chan_set(&c, i64(INT64_MIN)), 0); });
	want += "2:0:1:1:100000:" + std::to_string(time) + ":9223372036854775807:-9223372036854775808\n";
	ASSERT_EQ(recorder_finish(&r), 0) << capture.text();
	EXPECT_EQ(readFile(dir / "widths.vst"), header(time, 100000) + want);
}

// Records gather in the writer and reach the file in large pieces: a body
// of several pieces keeps every record whole and in order, and the header
// rewritten at close leaves the records alone.
TEST_F(EmuWriter, BodyLargerThanTheWriterBuffer)
{
	vsq *q = open("big", 2);
	labelRows(q);
	chan a, c;
	makeChan(b, a, "a");
	makeChan(b, c, "c");
	// Both values change with every event, so VST_SKIPDUP drops nothing and each event gives two
	// records.
	ASSERT_EQ(vst_register(&q->body, 0, 1, &b, &a, VST_SKIPDUP), 0);
	ASSERT_EQ(vst_register(&q->body, 1, 2, &b, &c, VST_SKIPDUP), 0);
	std::string want;
	const int64_t events = 100000;
	for (int64_t t = 1; t <= events; t++) {
		event(t * 1000, [&] {
			ASSERT_EQ(chan_set(&a, i64(t)), 0);
			ASSERT_EQ(chan_set(&c, i64(-t)), 0);
		});
		want += "2:0:1:1:1:" + std::to_string(t * 1000) + ":1:" + std::to_string(t) + "\n";
		want += "2:0:1:1:2:" + std::to_string(t * 1000) + ":2:" + std::to_string(-t) + "\n";
	}
	// Guards the purpose of the test: if the buffer grew too large for this body, the test would
	// fail here and not pass without a second piece.
	ASSERT_GT(want.size(), 2 * OUTPUT_BODY_BUFFER);
	ASSERT_EQ(recorder_finish(&r), 0) << capture.text();
	EXPECT_EQ(readFile(dir / "big.vst"), header(events * 1000, 2) + want);
}

// A trace never closed (a replay that failed) keeps the records written
// before, as the C stream's buffer kept them.
TEST_F(EmuWriter, UnclosedBodyKeepsItsRecords)
{
	chan c;
	makeChan(b, c, "c");
	{
		// The recorder is local, so the end of the block destroys it without recorder_finish, and
		// its records must reach the file all the same.
		recorder local;
		local.dir = dir.path();
		vsq *q = recorder_add_vsq(&local, "open", 1);
		ASSERT_NE(q, nullptr) << capture.text();
		ASSERT_EQ(vst_register(&q->body, 0, 5, &b, &c, 0), 0);
		ASSERT_EQ(recorder_advance(&local, 7), 0);
		ASSERT_EQ(chan_set(&c, i64(3)), 0);
		ASSERT_EQ(bay_propagate(&b), 0) << capture.text();
	}
	// The header still says 0 although the trace had moved to 7: the end time is filled in only at
	// close.
	EXPECT_EQ(readFile(dir / "open.vst"), header(0, 1) + "2:0:1:1:1:7:5:3\n");
}

// All values but the last must propagate without error, and the last one must fail with this
// message.
struct EmitError {
	const char *label;
	int flags;
	std::vector<value> values;
	std::string error;
};

// The test framework finds this function by the type of its argument. Without it, a failing case
// would be printed as raw bytes.
void PrintTo(const EmitError &c, std::ostream *out)
{
	*out << c.label;
}

class EmuWriterEmitErrors : public EmuWriter, public ::testing::WithParamInterface<EmitError> {};

TEST_P(EmuWriterEmitErrors, FailThePropagation)
{
	vsq *q = open("t", 1);
	chan c;
	makeChan(b, c, "c");
	// Lets the channel itself take the same value twice, so that the repeat reaches the writer and
	// is refused there.
	c.allow_duplicates = 1;
	ASSERT_EQ(vst_register(&q->body, 0, 1, &b, &c, GetParam().flags), 0);
	const std::vector<value> &values = GetParam().values;
	// Stops before the last value, which is set below. With a single value the loop does not run.
	for (size_t i = 0; i + 1 < values.size(); i++) {
		ASSERT_EQ(chan_set(&c, values[i]), 0);
		ASSERT_EQ(bay_propagate(&b), 0);
	}
	ASSERT_EQ(chan_set(&c, values.back()), 0);
	EXPECT_EQ(bay_propagate(&b), -1);
	// The error climbs from the writer's callback through the bay, and each level adds its line
	// below the cause.
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{GetParam().error, "propagate_chan: callback failed for c",
		"bay_propagate: propagate_chan failed"}));
}

// The check for 0 looks at the number to be written, after VST_NEXT has added 1: -1 becomes 0 and
// is refused, while the message shows the channel's own value -1. A repeated null counts as a
// duplicate like any number.
INSTANTIATE_TEST_SUITE_P(Emit, EmuWriterEmitErrors, ::testing::Values(
	EmitError{"duplicate_without_skip_flag", 0, {value_int64(5), value_int64(5)},
		"emit: error duplicated value {int64_t 5} for channel c"},
	EmitError{"duplicate_null_without_skip_flag", VST_NEXT, {value_null(), value_null()},
		"emit: error duplicated value {NULL} for channel c"},
	EmitError{"zero_without_vst_zero", 0, {value_int64(0)}, "emit: forbidden value 0 in channel c: {int64_t 0}"},
	EmitError{"minus_one_becomes_zero_with_vst_next", VST_NEXT, {value_int64(-1)},
		"emit: forbidden value 0 in channel c: {int64_t -1}"},
	EmitError{"double_value", VST_ZERO, {value_double(2.5)},
		"emit: in channel c: only int64 and null supported, found {double 2.500000e+00}"}),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuWriter, RegistrationErrors)
{
	vsq *q = open("t", 2);
	chan a, c;
	makeChan(b, a, "a");
	makeChan(b, c, "c");
	capture.clear();
	// The three flags for repeated values exclude each other in pairs. The last entry breaks all
	// three rules, and only the first one checked is reported.
	const struct {
		int flags;
		const char *error;
	} exclusive[] = {
		{VST_EMITDUP | VST_SKIPDUPNULL, "flags VST_EMITDUP and VST_SKIPDUPNULL are mutually exclusive"},
		{VST_EMITDUP | VST_SKIPDUP, "flags VST_EMITDUP and VST_SKIPDUP are mutually exclusive"},
		{VST_SKIPDUP | VST_SKIPDUPNULL, "flags VST_SKIPDUP and VST_SKIPDUPNULL are mutually exclusive"},
		// The checks run in that order.
		{VST_EMITDUP | VST_SKIPDUP | VST_SKIPDUPNULL, "flags VST_EMITDUP and VST_SKIPDUPNULL are mutually exclusive"},
	};
	for (const auto &e : exclusive) {
		capture.clear();
		EXPECT_EQ(vst_register(&q->body, 0, 1, &b, &a, e.flags), -1);
		EXPECT_EQ(linesOf(capture),
			(std::vector<std::string>{std::string("check_flags: ") + e.error, "vst_register: check_flags failed"}));
	}
	// VST_NEXT and VST_ZERO go with any one of them. Adding the flags to 100 gives each
	// registration its own type, so none fails for a pair already in use.
	for (int flags : {VST_EMITDUP | VST_NEXT | VST_ZERO, VST_SKIPDUP | VST_NEXT, VST_SKIPDUPNULL | VST_ZERO})
		EXPECT_EQ(vst_register(&q->body, 1, 100 + flags, &b, &a, flags), 0);

	capture.clear();
	ASSERT_EQ(vst_register(&q->body, 0, 4, &b, &a, 0), 0);
	// A pair of row and type belongs to the first channel registered for it. The message names
	// that channel, "a", and not the one refused.
	EXPECT_EQ(vst_register(&q->body, 0, 4, &b, &c, 0), -1);
	// Another row or type is another pair.
	EXPECT_EQ(vst_register(&q->body, 1, 4, &b, &c, 0), 0);
	EXPECT_EQ(vst_register(&q->body, 0, 5, &b, &c, 0), 0);
	// With two rows the valid ones are 0 and 1, so this is the first row past the end.
	EXPECT_EQ(vst_register(&q->body, 2, 4, &b, &c, 0), -1);
	EXPECT_EQ(vst_register(&q->body, -1, 4, &b, &c, 0), -1);
	// Initialised but never added to the bay, so the bay finds no channel of that name to attach
	// the callback to.
	chan loose;
	chan_init(&loose, CHAN_SINGLE, "loose");
	EXPECT_EQ(vst_register(&q->body, 0, 9, &b, &loose, 0), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"vst_register: row=0 type=4 has channel 'a' registered",
		"vst_register: row=2 out of range, the trace has 2 rows", "vst_register: row=-1 out of range, the trace has 2 rows",
		"bay_add_cb: cannot find channel loose in bay", "vst_register: bay_add_cb failed"}));
}

TEST_F(EmuWriter, CannotMoveToPreviousTimeWithTwoTraces)
{
	vsq *first = open("first", 1);
	vsq *second = open("second", 1);
	ASSERT_EQ(recorder_advance(&r, 100), 0);
	EXPECT_EQ(first->body.time, 100);
	EXPECT_EQ(second->body.time, 100);
	// The same time again is no move backwards.
	ASSERT_EQ(recorder_advance(&r, 100), 0);

	// Only the second trace is ahead: the first moves, the second refuses.
	ASSERT_EQ(vsq_advance(second, 200), 0);
	// The traces advance in the order they were added, and a failure undoes nothing: the first
	// stays at 150 although the call failed.
	EXPECT_EQ(recorder_advance(&r, 150), -1);
	EXPECT_EQ(first->body.time, 150);
	EXPECT_EQ(second->body.time, 200);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"vst_advance: cannot move to previous time",
		"recorder_advance: vsq_advance failed"}));
}

TEST_F(EmuWriter, MissingRowLabelStopsThisAndLaterTraces)
{
	{
		// A recorder of its own, destroyed at the end of the block, so that what the open traces
		// had buffered is in the files before they are read.
		recorder local;
		local.dir = dir.path();
		vsq *a = recorder_add_vsq(&local, "a", 1);
		vsq *bad = recorder_add_vsq(&local, "b", 2);
		vsq *c = recorder_add_vsq(&local, "c", 1);
		ASSERT_TRUE(a && bad && c);
		labelRows(a);
		labelRows(c);
		ASSERT_EQ(vsr_add(&bad->rows, 0, "only row 0"), 0);
		// Gives c something to write, so that its empty configuration file below shows that it was
		// never closed.
		ASSERT_NE(vsc_add_type(&c->conf, 1, "c type"), nullptr);
		ASSERT_EQ(recorder_advance(&local, 77), 0);
		// Traces close in the order they were added, and the first failure ends the loop. Within b
		// the body and the configuration close before the rows, so only its row file lacks its
		// content.
		EXPECT_EQ(recorder_finish(&local), -1);
		EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"vsr_close: row 1 not set",
			"vsq_close: vsr_close failed for 'b'", "recorder_finish: vsq_close failed"}));
		// The run ends here; what stays open is flushed as the process
		// exits.
	}

	// a was closed, b got its body and configuration, c nothing but what it
	// wrote at open.
	EXPECT_EQ(readFile(dir / "a.vst"), header(77, 1));
	EXPECT_EQ(readFile(dir / "a.row"), "LEVEL NODE SIZE 1\nhostname\n\nLEVEL THREAD SIZE 1\nrow 0\n");
	EXPECT_EQ(readFile(dir / "b.vst"), header(77, 2));
	EXPECT_EQ(readFile(dir / "b.vsc"), vistel::goldenConfigPrefix);
	EXPECT_EQ(readFile(dir / "b.row"), "");
	// c had been advanced to 77 like the others, but its header keeps the 0 written at open, as
	// only closing fills in the time.
	EXPECT_EQ(readFile(dir / "c.vst"), header(0, 1));
	EXPECT_EQ(readFile(dir / "c.vsc"), "");
	EXPECT_EQ(readFile(dir / "c.row"), "");
}

TEST_F(EmuWriter, TypesValuesAndRowsRefuseDuplicatesAndLongLabels)
{
	vsq *q = open("t", 2);
	capture.clear();
	// 511 characters is the longest label a type or a row takes, and one more is refused.
	std::string longest(511, 'l');
	std::string tooLong(512, 'l');
	vsc_type *t = vsc_add_type(&q->conf, 4, longest.c_str());
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(vsc_add_type(&q->conf, 4, "again"), nullptr);
	EXPECT_EQ(vsc_add_type(&q->conf, 5, tooLong.c_str()), nullptr);
	// Value labels hold task-type labels, which run longer than titles.
	std::string longestValue(1023, 'v');
	std::string valueTooLong(1024, 'v');
	ASSERT_NE(vsc_add_value(t, 1, longestValue.c_str()), nullptr);
	EXPECT_EQ(vsc_add_value(t, 1, "again"), nullptr);
	EXPECT_EQ(vsc_add_value(t, 2, valueTooLong.c_str()), nullptr);
	// The refused type 5 left no entry behind.
	EXPECT_EQ(vsc_find_type(&q->conf, 5), nullptr);

	ASSERT_EQ(vsr_add(&q->rows, 1, longest.c_str()), 0);
	// A row can be labelled once. The message quotes the label already there, not the new one.
	EXPECT_EQ(vsr_add(&q->rows, 1, "again"), -1);
	EXPECT_EQ(vsr_add(&q->rows, 2, "x"), -1);
	EXPECT_EQ(vsr_add(&q->rows, -1, "x"), -1);
	EXPECT_EQ(vsr_add(&q->rows, 0, tooLong.c_str()), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"vsc_add_type: VSC type 4 already defined",
		"vsc_add_type: VSC type label too long", "vsc_add_value: VSC value 1 already in type 4",
		"vsc_add_value: VSC value label too long", "vsr_add: row 1 already set to '" + longest + "'",
		"vsr_add: index out of bounds", "vsr_add: index out of bounds", "vsr_add: label '" + tooLong + "' too long"}));
}

TEST_F(EmuWriter, LineBreaksInLabelsBecomeBlanks)
{
	vsq *q = open("t", 1);
	ASSERT_EQ(vsr_add(&q->rows, 0, "two\nlines"), 0);
	// Kept as it is, this title would end its line and start a second EVENT_TYPE section in the
	// file. Each break becomes one blank, so "\r\n" below gives two.
	vsc_type *t = vsc_add_type(&q->conf, 100, "title\n\nEVENT_TYPE");
	ASSERT_NE(t, nullptr);
	ASSERT_NE(vsc_add_value(t, 1, "a\r\nb"), nullptr);
	ASSERT_EQ(recorder_finish(&r), 0);
	EXPECT_EQ(readFile(dir / "t.row"), "LEVEL NODE SIZE 1\nhostname\n\nLEVEL THREAD SIZE 1\ntwo lines\n");
	EXPECT_EQ(readFile(dir / "t.vsc"), std::string(vistel::goldenConfigPrefix)
		+ "\n\nEVENT_TYPE\n0 100        title  EVENT_TYPE\nVALUES\n1    a  b\n");
	vistel::CheckResult check = vistel::checkTraceDir(dir.path());
	EXPECT_TRUE(check.ok()) << check.errorText();
}

TEST_F(EmuWriter, OpenErrors)
{
	ASSERT_NE(open("t", 1), nullptr);
	// Names must be unique within a recorder, and the repeat is refused before any file is opened,
	// so it gives one line and not a chain.
	EXPECT_EQ(recorder_add_vsq(&r, "t", 1), nullptr);
	r.dir = dir / "missing";
	EXPECT_EQ(recorder_add_vsq(&r, "u", 1), nullptr);
	// With the slash and "u.vst" the path has 4090 + 1 + 5 = 4096 characters, which leaves no room
	// for the terminating null in PATH_MAX bytes.
	r.dir = std::string(4090, 'd');
	EXPECT_EQ(recorder_add_vsq(&r, "u", 1), nullptr);
	// This name is too long by itself, so vsq_open refuses it before the body is opened and no
	// vst_open line appears.
	EXPECT_EQ(recorder_add_vsq(&r, std::string(4096, 'n').c_str(), 1), nullptr);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"recorder_add_vsq: vsq t already registered",
		"vst_open: cannot open file '{dir}/missing/u.vst' for writting: " + std::string(strerror(ENOENT)),
		"vsq_open: vst_open failed", "recorder_add_vsq: vsq_open failed",
		"vst_open: snprintf failed: path too long", "vsq_open: vst_open failed", "recorder_add_vsq: vsq_open failed",
		"vsq_open: snprintf failed: name too long", "recorder_add_vsq: vsq_open failed"}));
	// A trace that failed to open is not registered, so its name stays free, and the failures
	// leave "t" in place.
	EXPECT_EQ(recorder_find_vsq(&r, "u"), nullptr);
	EXPECT_NE(recorder_find_vsq(&r, "t"), nullptr);
}

TEST_F(EmuWriter, ExistingFilesAreEmptied)
{
	// Longer than the new header, so old content that was overwritten but not cut off would show
	// behind it.
	writeFile(dir / "t.vst", std::string(1000, 'x'));
	writeFile(dir / "t.vsc", "old");
	writeFile(dir / "t.row", "old");
	vsq *q = open("t", 1);
	labelRows(q);
	ASSERT_EQ(recorder_finish(&r), 0);
	EXPECT_EQ(readFile(dir / "t.vst"), header(0, 1));
	EXPECT_EQ(readFile(dir / "t.vsc"), vistel::goldenConfigPrefix);
}

// What a trace directory received from someone else may hold in place of
// an output file: every one of them is refused with the open error, naming
// the path, and nothing outside the directory is written.
struct PlantedCase {
	const char *label;
	// The file of trace "cpu" that is replaced.
	const char *file;
	// How: "link", "dangling", "hardlink", "fifo".
	const char *kind;
	// The errno whose text ends the message. It is kept apart from the message because the wording
	// comes from strerror.
	int error;
	std::string first;
};

void PrintTo(const PlantedCase &c, std::ostream *out)
{
	*out << c.label;
}

class EmuWriterPlanted : public EmuWriter, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(EmuWriterPlanted, RefusedWithoutWritingElsewhere)
{
	const PlantedCase &c = GetParam();
	// A second temporary directory, so that writing through a planted link would show up outside
	// the trace.
	TempDir elsewhere;
	std::string victim = elsewhere / "victim";
	writeFile(victim, "precious");
	std::string planted = dir / c.file;
	std::string kind = c.kind;
	if (kind == "link")
		ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
	else if (kind == "dangling")
		ASSERT_EQ(symlink((elsewhere / "created").c_str(), planted.c_str()), 0);
	else if (kind == "hardlink")
		ASSERT_EQ(link(victim.c_str(), planted.c_str()), 0);
	else
		ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);

	EXPECT_EQ(recorder_add_vsq(&r, "cpu", 1), nullptr);
	std::vector<std::string> lines = linesOf(capture);
	ASSERT_GE(lines.size(), 1u);
	// Only the first line is compared, as the lines after it depend on which of the three files
	// was refused.
	EXPECT_EQ(lines[0], c.first + std::string(strerror(c.error)));
	EXPECT_EQ(readFile(victim), "precious");
	// exists looks for the target of the dangling link: an open that followed the link would have
	// created it.
	EXPECT_FALSE(std::filesystem::exists(elsewhere / "created"));
}

// ELOOP is the error for opening a symbolic link that must not be followed, and ENXIO the one for
// opening a FIFO for writing without blocking when nobody reads it. On Linux, open does not object
// to a second hard link, so EMLINK has to come from a check of the link count after the open.
INSTANTIATE_TEST_SUITE_P(SafeForm, EmuWriterPlanted, ::testing::Values(
	PlantedCase{"link_as_body", "cpu.vst", "link", ELOOP, "vst_open: cannot open file '{dir}/cpu.vst' for writting: "},
	PlantedCase{"dangling_link_as_body", "cpu.vst", "dangling", ELOOP,
		"vst_open: cannot open file '{dir}/cpu.vst' for writting: "},
	PlantedCase{"hard_link_as_body", "cpu.vst", "hardlink", EMLINK,
		"vst_open: cannot open file '{dir}/cpu.vst' for writting: "},
	PlantedCase{"fifo_as_body", "cpu.vst", "fifo", ENXIO, "vst_open: cannot open file '{dir}/cpu.vst' for writting: "},
	PlantedCase{"link_as_configuration", "cpu.vsc", "link", ELOOP, "vsc_open: cannot open VSC file '{dir}/cpu.vsc': "},
	PlantedCase{"hard_link_as_configuration", "cpu.vsc", "hardlink", EMLINK,
		"vsc_open: cannot open VSC file '{dir}/cpu.vsc': "},
	PlantedCase{"link_as_row_names", "cpu.row", "link", ELOOP, "vsr_open: cannot open ROW file '{dir}/cpu.row': "},
	PlantedCase{"dangling_link_as_row_names", "cpu.row", "dangling", ELOOP,
		"vsr_open: cannot open ROW file '{dir}/cpu.row': "}),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuWriter, FifoWithAReaderIsNotAFile)
{
	std::string fifo = dir / "cpu.vst";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// With a reader present, opening the FIFO for writing succeeds, so the ENXIO of the case above
	// cannot occur and the type of the file has to be checked. The reader opens without blocking
	// because it would otherwise wait for a writer. The "::" is needed as the fixture has an open
	// of its own.
	int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	EXPECT_EQ(recorder_add_vsq(&r, "cpu", 1), nullptr);
	close(reader);
	EXPECT_EQ(linesOf(capture)[0],
		"vst_open: cannot open file '{dir}/cpu.vst' for writting: " + std::string(strerror(EINVAL)));
}

// The trace directory itself is the user's choice: reached through a link,
// it is followed.
TEST_F(EmuWriter, LinkedTraceDirectoryIsFollowed)
{
	TempDir real;
	ASSERT_EQ(symlink(real.path().c_str(), (dir / "linked").c_str()), 0);
	r.dir = dir / "linked";
	vsq *q = open("cpu", 1);
	labelRows(q);
	ASSERT_EQ(recorder_finish(&r), 0);
	// Read through the real directory, which shows that the files were created there.
	EXPECT_EQ(readFile(real / "cpu.vst"), header(0, 1));
}

} // namespace
