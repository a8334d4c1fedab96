// The clock-offset table: parsing, matching looms by host name, applying the
// offsets to the streams, and every failure as a chain of messages.

#include <gtest/gtest.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::event;
using testtrace::Thread;

namespace {

// The column names are not what the parser goes by. A row has five fields: index, host name, the
// offset that gets applied, then mean and standard deviation.
const char *header = "rank hostname offset_mean offset_std\n";

// Makes a thread with a single event, so each stream has one clock to check. The pid serves as tid
// too, which gives paths like "loom.a/proc.1/thread.1".
Thread onLoom(const std::string &loom, int pid, uint64_t clock = 1000)
{
	Thread th;
	th.loom = loom;
	th.pid = pid;
	th.tid = pid;
	th.cpus = {{0, 0}};
	th.events = {event("OHx", clock)};
	return th;
}

class EmuClockOffsets : public ::testing::Test {
protected:
	TempDir _dir;
	std::string _root = _dir / "t";
	LoadedTrace _loaded;
	// Lives in the fixture because the arguments keep only a pointer to its characters; a local
	// string would be gone by the time system_init reads it.
	std::string _file;

	void load(const std::vector<Thread> &threads)
	{
		testtrace::writeTrace(_root, threads);
		// Swallows the messages of loading, so that a capture opened later in a test holds only
		// those of the step under test.
		MessageCapture quiet;
		ASSERT_EQ(trace_load(_loaded.t, _root.c_str()), 0) << quiet.text();
		_loaded.args.tracedir = _loaded.t.tracedir.c_str();
	}

	// The table given with -c.
	void table(const std::string &content)
	{
		_file = _dir / "offsets.txt";
		testtrace::writeFile(_file, content);
		_loaded.args.clockOffsetFile = _file.c_str();
	}

	int init()
	{
		return system_init(_loaded.sys, _loaded.args, _loaded.t);
	}

	// Takes the full loom name, suffix included, unlike the table, which names hosts.
	int64_t offsetOf(const std::string &loomName)
	{
		for (const auto &l : _loaded.sys.looms)
			if (l->name == loomName)
				return l->clockOffset;
		// Zero is also a valid offset, so an unknown name has to fail the test explicitly instead
		// of passing as an offset of 0.
		ADD_FAILURE() << "no loom " << loomName;
		return 0;
	}
};

TEST_F(EmuClockOffsets, TruncatedTowardZeroAndAppliedToStreams)
{
	load({onLoom("a", 1), onLoom("b", 2), onLoom("c", 3)});
	// The third field counts: 1.9 becomes 1 and -1.9 becomes -1, where rounding down would give
	// -2. The other two fields of b differ from it and from each other, so a mix-up of columns
	// would be noticed below.
	table(std::string(header) + "0 a 1.9 0.0 0.0\n1 b -1.9 0.5 0.25\n");
	MessageCapture capture(_dir.path());
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(offsetOf("a"), 1);
	EXPECT_EQ(offsetOf("b"), -1);
	// Looms the table does not name keep 0.
	EXPECT_EQ(offsetOf("c"), 0);
	// The looms hold the offsets, but the player reads streams, so each stream must have received
	// the value of its own loom.
	for (const auto &s : _loaded.t.streams)
		EXPECT_EQ(s->clockOffset, system_get_lpt(*s)->l->clockOffset);

	const clkoff &t = _loaded.sys.clkoffTable;
	ASSERT_EQ(t.nentries, 2);
	EXPECT_EQ(t.entries[1].index, 1);
	EXPECT_EQ(t.entries[1].name, "b");
	EXPECT_EQ(t.entries[1].mean, 0.5);
	EXPECT_EQ(t.entries[1].stdev, 0.25);
	EXPECT_EQ(capture.lines("INFO").back(), "lumoemu: INFO: loaded clock offset table from '{dir}/offsets.txt' with 2 entries");
	EXPECT_TRUE(capture.lines("WARN").empty());

	player p;
	ASSERT_EQ(player_init(p, _loaded.t, 0), 0);
	// All three events were recorded at clock 1000. The offsets -1, 0 and 1 move them to 999, 1000
	// and 1001, so the order of play follows the corrected clocks: b, c, a.
	std::vector<Played> expected = {{"loom.b/proc.2/thread.2", "OHx", 999}, {"loom.c/proc.3/thread.3", "OHx", 1000},
		{"loom.a/proc.1/thread.1", "OHx", 1001}};
	EXPECT_EQ(playAll(p), expected);
}

// Names differing only after the first '.' are one host.
TEST_F(EmuClockOffsets, LoomsSharingAHost)
{
	load({onLoom("node.1", 1), onLoom("node.2", 2), onLoom("other", 3)});
	// One row for "node" reaches both of its looms; no row per loom is needed.
	table(std::string(header) + "0 node 250 0 0\n1 other 0 0 0\n");
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(offsetOf("node.1"), 250);
	EXPECT_EQ(offsetOf("node.2"), 250);
	EXPECT_EQ(offsetOf("other"), 0);
}

TEST_F(EmuClockOffsets, DefaultFileInTheTraceDirectory)
{
	load({onLoom("a", 1), onLoom("b", 2)});
	// No file is given through the arguments here, so the one with the fixed name inside the trace
	// directory is picked up.
	testtrace::writeFile(_root + "/clock-offsets.txt", std::string(header) + "0 a 7 0 0\n");
	MessageCapture capture(_dir.path());
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(offsetOf("a"), 7);
	EXPECT_EQ(capture.lines("INFO").back(),
		"lumoemu: INFO: loaded clock offset table from '{dir}/t/clock-offsets.txt' with 1 entries");
}

TEST_F(EmuClockOffsets, NoFileWarnsForSeveralLooms)
{
	load({onLoom("a", 1), onLoom("b", 2)});
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	// Without a table the run goes on with offsets of 0. A file named with -c that does not exist
	// is an error instead, as the failure table below shows.
	EXPECT_EQ(capture.lines("WARN"), std::vector<std::string>{"lumoemu: WARN: no clock offset file loaded with 2 looms"});
	EXPECT_EQ(offsetOf("a"), 0);
	EXPECT_EQ(offsetOf("b"), 0);
}

TEST_F(EmuClockOffsets, NoFileOneLoomIsQuiet)
{
	load({onLoom("a", 1)});
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	// A single loom has no other clock to be aligned with, so nothing is worth a warning.
	EXPECT_TRUE(capture.lines("WARN").empty());
}

// A blank line is skipped but counted; a line of blanks ends the table.
TEST_F(EmuClockOffsets, BlankLineAgainstLineOfBlanks)
{
	load({onLoom("a", 1), onLoom("b", 2), onLoom("c", 3)});
	// The empty line between a and b is passed over, while the one of spaces and a tab stops the
	// reading. The row of c is therefore never seen, and c keeps 0 instead of 30.
	table(std::string(header) + "0 a 10 0 0\n\n1 b 20 0 0\n   \t \n2 c 30 0 0\n");
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	EXPECT_EQ(_loaded.sys.clkoffTable.nentries, 2);
	EXPECT_EQ(offsetOf("a"), 10);
	EXPECT_EQ(offsetOf("b"), 20);
	EXPECT_EQ(offsetOf("c"), 0);

	// The count of a blank line shows in the line numbers of errors.
	LoadedTrace again;
	again.args.clockOffsetFile = _file.c_str();
	testtrace::writeFile(_file, std::string(header) + "0 a 10 0 0\n\nbad\n");
	capture.clear();
	EXPECT_EQ(load_clock_offsets(again.sys.clkoffTable, again.args), -1);
	EXPECT_EQ(capture.lines()[0], "lumoemu: ERROR: cparse: fscanf() read 0 instead of 5 fields in line 3");
}

// The last clock of a stream starts at 0, so a first clock made negative is
// a clock going backwards.
TEST_F(EmuClockOffsets, NegativeOffsetMakesTheFirstClockNegative)
{
	load({onLoom("a", 1, 100), onLoom("b", 2, 5000)});
	// Moves the first clock of a from 100 to -150. Applying the offset succeeds; the error appears
	// only when the player takes its first step.
	table(std::string(header) + "0 a -250 0 0\n");
	MessageCapture capture;
	ASSERT_EQ(init(), 0) << capture.text();
	capture.clear();
	player p;
	EXPECT_EQ(player_init(p, _loaded.t, 0), -1);
	std::vector<std::string> expected = {
		"lumoemu: ERROR: stream_step: clock goes backwards 0 -> -150 in stream 'loom.a/proc.1/thread.1' at offset 8",
		"lumoemu: ERROR: step_stream: cannot step stream 'loom.a/proc.1/thread.1'",
		"lumoemu: ERROR: player_init: step_stream failed"};
	EXPECT_EQ(capture.lines(), expected);
}

// ---- Failures ----

struct OffsetCase {
	const char *label;
	// Table text; none: a -c file that does not exist.
	std::optional<std::string> content;
	// Only the error lines, in the order printed: the innermost function first, system_init last.
	std::vector<std::string> errors;
};

const char *loadFailed = "lumoemu: ERROR: load_clock_offsets: clkoff_load failed";
const char *initFailed = "lumoemu: ERROR: system_init: load_clock_offsets() failed";
const char *parseFailed = "lumoemu: ERROR: clkoff_load: failed parsing clock table";
const char *applyFailed = "lumoemu: ERROR: system_init: init_offsets() failed";

const OffsetCase offsetCases[] = {
	{"missing_file", std::nullopt,
		{"lumoemu: ERROR: load_clock_offsets: fopen {dir}/offsets.txt failed: No such file or directory",
			initFailed}},
	{"empty_file", "", {"lumoemu: ERROR: cparse: missing header line in clock offset", parseFailed, loadFailed, initFailed}},
	{"header_only", header,
		{"lumoemu: ERROR: cindex: no entries", "lumoemu: ERROR: clkoff_load: failed indexing table", loadFailed,
			initFailed}},
	// A table ended at once by a line of blanks has no entries either.
	{"blanks_only", std::string(header) + "  \n0 a 1 0 0\n",
		{"lumoemu: ERROR: cindex: no entries", "lumoemu: ERROR: clkoff_load: failed indexing table", loadFailed,
			initFailed}},
	{"missing_fields", std::string(header) + "0 a 1\n",
		{"lumoemu: ERROR: cparse: fscanf() read 3 instead of 5 fields in line 1", parseFailed, loadFailed,
			initFailed}},
	{"not_a_number", std::string(header) + "0 a x 0 0\n",
		{"lumoemu: ERROR: cparse: fscanf() read 2 instead of 5 fields in line 1", parseFailed, loadFailed,
			initFailed}},
	{"host_twice", std::string(header) + "0 a 1 0 0\n1 a 2 0 0\n",
		{"lumoemu: ERROR: cadd: entry with name 'a' already exists", "lumoemu: ERROR: cparse: cannot add entry of line 2",
			parseFailed, loadFailed, initFailed}},
	{"unknown_host", std::string(header) + "0 a 1 0 0\n1 zz 2 0 0\n",
		{"lumoemu: ERROR: parse_clkoff_entry: cannot find loom with hostname 'zz'",
			"lumoemu: ERROR: init_offsets: cannot parse clock offset entry 1", applyFailed}},
	// A full host name with its suffix names no host.
	{"suffix_is_not_a_host", std::string(header) + "0 a.1 1 0 0\n",
		{"lumoemu: ERROR: parse_clkoff_entry: cannot find loom with hostname 'a.1'",
			"lumoemu: ERROR: init_offsets: cannot parse clock offset entry 0", applyFailed}},
	// Beyond int64 the conversion would be undefined.
	{"offset_out_of_range", std::string(header) + "0 a 1e30 0 0\n",
		{"lumoemu: ERROR: parse_clkoff_entry: clock offset 1e+30 of host 'a' out of range",
			"lumoemu: ERROR: init_offsets: cannot parse clock offset entry 0", applyFailed}},
	{"offset_not_finite", std::string(header) + "0 a nan 0 0\n",
		{"lumoemu: ERROR: parse_clkoff_entry: clock offset nan of host 'a' out of range",
			"lumoemu: ERROR: init_offsets: cannot parse clock offset entry 0", applyFailed}},
};

class EmuClockOffsetsError : public EmuClockOffsets, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(EmuClockOffsetsError, ChainOfMessages)
{
	// The suffix on the first loom matters: its host is "a", so the rows naming "a" get past the
	// lookup and fail for their own reason, while "a.1" finds no host.
	load({onLoom("a.1", 1), onLoom("b", 2)});
	if (GetParam().content) {
		table(*GetParam().content);
	} else {
		// Sets the path without writing the file, which is the case of a missing -c file.
		_file = _dir / "offsets.txt";
		_loaded.args.clockOffsetFile = _file.c_str();
	}
	MessageCapture capture(_dir.path());
	EXPECT_EQ(init(), -1);
	EXPECT_EQ(capture.lines("ERROR"), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Tables, EmuClockOffsetsError, ::testing::ValuesIn(offsetCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuClockOffsets, StreamsMustNotHaveStarted)
{
	load({onLoom("a", 1)});
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	player p;
	// player_init already steps each stream to its first event. From then on an offset would come
	// too late for a clock that has been read, so it is refused.
	ASSERT_EQ(player_init(p, _loaded.t, 0), 0);
	capture.clear();
	EXPECT_EQ(init_offsets(_loaded.sys, _loaded.sys.clkoffTable), -1);
	std::vector<std::string> expected = {
		"lumoemu: ERROR: stream_clkoff_set: cannot set clokoff in started stream 'loom.a/proc.1/thread.1'",
		"lumoemu: ERROR: init_offsets: cannot set clock offset"};
	EXPECT_EQ(capture.lines(), expected);
}

TEST_F(EmuClockOffsets, StreamOffsetSetOnce)
{
	load({onLoom("a", 1)});
	table(std::string(header) + "0 a 5 0 0\n");
	MessageCapture capture;
	ASSERT_EQ(init(), 0);
	capture.clear();
	// The table passed here is empty, so the refusal comes from the offset the stream already has
	// and not from any row.
	EXPECT_EQ(init_offsets(_loaded.sys, clkoff()), -1);
	std::vector<std::string> expected = {
		"lumoemu: ERROR: stream_clkoff_set: stream 'loom.a/proc.1/thread.1' already has a clock offset",
		"lumoemu: ERROR: init_offsets: cannot set clock offset"};
	EXPECT_EQ(capture.lines(), expected);
}

TEST_F(EmuClockOffsets, DefaultPathTooLong)
{
	MessageCapture capture;
	// "<dir>/clock-offsets.txt" of 4096 characters, in folders that do not
	// exist.
	std::string dir = "/no-such-folder";
	// The file name with its slash takes 18 characters, so the folder must have 4078 for a path of
	// 4096. Starting from 15, twenty parts of 201 characters give 4035 and a last one of 43
	// completes it. Parts are kept to 200 letters because file systems commonly limit a single
	// name to 255.
	while (dir.size() < 4096 - 18)
		dir += "/" + std::string(std::min<size_t>(200, 4096 - 18 - dir.size() - 1), 'd');
	emu_args args;
	args.tracedir = dir.c_str();
	clkoff t;
	EXPECT_EQ(load_clock_offsets(t, args), -1);
	EXPECT_EQ(capture.lines(), std::vector<std::string>{"lumoemu: ERROR: load_clock_offsets: path too long"});
	// One character less fits; the file is then simply absent.
	dir.pop_back();
	// Taken again after the change, since modifying a string may invalidate pointers into it. The
	// path now has 4095 characters, which leaves room for the terminator.
	args.tracedir = dir.c_str();
	capture.clear();
	// An absent default file is a success without any message at this level; the warning about
	// several looms comes from the caller.
	EXPECT_EQ(load_clock_offsets(t, args), 0);
	EXPECT_EQ(capture.text(), "");
}

} // namespace
