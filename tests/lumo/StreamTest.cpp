// Streams as written to disk: the golden file, buffer writes and flushes,
// jumbo events, and the trace directory tree.

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumo/support/LumoTestSupport.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceReader.hpp"

namespace fs = std::filesystem;

namespace {

// Boundary cases are written as distances from this constant, so they follow a change of the
// buffer size. A fill of exactly this many bytes counts as full.
constexpr size_t bufferSize = LUMO_MAX_EV_BUF;

// Each scenario runs in a child whose working directory is the test's
// temporary directory, with the trace root "trace" below it.
class LumoStream : public ::testing::Test {
protected:
	// The child reaches this directory through relative paths such as "trace", the parent through
	// _dir / path, so both sides name the same files.
	TempDir _dir;

	// Runs body with LUMO_TRACEDIR set and the entries of extra, such as LUMO_TMPDIR, placed after
	// it. Tests that need another trace root call runInChild themselves.
	ChildResult run(const std::function<void()> &body, const Environment &extra = {})
	{
		Environment environment(extra.size() + 1);
		environment[0] = {"LUMO_TRACEDIR", "trace"};
		std::copy(extra.begin(), extra.end(), environment.begin() + 1);
		return runInChild(body, _dir.path(), environment);
	}

	// The thread id comes first here, while threadPath takes the process id first. The defaults
	// match lumo_proc_init(1, "host", 1).
	std::string thread(int tid, int pid = 1, const std::string &loom = "host")
	{
		return _dir / threadPath("trace", loom, pid, tid);
	}
};

// Gives -1 when the file cannot be examined, so a missing file is not mistaken for an empty one
// (0) or one with just its header (8).
off_t fileSize(const std::string &path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// Emits normal events of 12 to 28 bytes whose sizes add up to exactly bytes
// (at least 57, or one event size); returns how many were emitted.
size_t fillBuffer(size_t bytes)
{
	size_t count = 0;
	// Fill clocks count up from 1 and stay far below the 1 << 30 that the events under test carry.
	uint64_t clock = 1;
	// Stopping at 56 or less leaves 29 to 56 bytes of a longer fill, which one or two events can
	// cover. For 100 bytes, two events of 28 leave 44, which is split into 16 and 28: four events.
	while (bytes > 56) {
		lumo_ev ev = eventOfSize("Tf.", clock++, 28);
		lumo_ev_emit(&ev);
		bytes -= 28;
		count++;
	}
	// An event is a bare 12-byte header or a header with 2 to 16 bytes of payload, so 13 bytes
	// cannot be made.
	auto valid = [](size_t size) { return size == 12 || (size >= 14 && size <= 28); };
	size_t first = 0;
	if (valid(bytes)) {
		first = bytes;
	} else {
		for (size_t a = 12; a <= 28 && first == 0; a++)
			if (valid(a) && bytes > a && valid(bytes - a))
				first = a;
	}
	// Reached for amounts no split can make, such as 0 or 13. Going on would leave the buffer at
	// another fill than the boundary case asks for.
	if (first == 0)
		abort();
	// When a single event took the whole rest, the second size is 0 and is skipped.
	for (size_t size : {first, bytes - first}) {
		if (size == 0)
			continue;
		lumo_ev ev = eventOfSize("Tf.", clock++, size);
		lumo_ev_emit(&ev);
		count++;
	}
	return count;
}

// Checks the pair the library records around a buffer write. Equal clocks are accepted. A failed
// assertion leaves just this helper, so the calling test goes on.
void expectFlushPair(const std::vector<trace::Event> &events, size_t at)
{
	ASSERT_LT(at + 1, events.size());
	EXPECT_EQ(events[at].mcv, "OF[");
	EXPECT_EQ(events[at + 1].mcv, "OF]");
	EXPECT_EQ(events[at].flags, 0);
	EXPECT_EQ(events[at + 1].flags, 0);
	EXPECT_LE(events[at].clock, events[at + 1].clock);
}

TEST_F(LumoStream, FixedEventsGiveTheGoldenFile)
{
	expectClean(run([] {
		lumo_proc_init(1, "golden", 7);
		lumo_thread_init(42);
		// Clocks and payloads are constants because the file is compared byte for byte. The first
		// clock has eight different bytes, so a change in byte order would show.
		lumo_ev events[] = {
			makeEvent("Tx[", 0x0102030405060708ull),
			makeEvent("Ta1", 1000, {bytesOf<uint16_t>(0xbeef)}),
			makeEvent("Tb2", 1001, {bytesOf<uint64_t>(1), bytesOf<uint64_t>(0x1122334455667788ull)}),
			makeEvent("Tc3", 1002, {bytesOf<int32_t>(-1), bytesOf<int64_t>(-2)}),
		};
		for (const lumo_ev &ev : events)
			lumo_ev_emit(&ev);
		lumo_ev jumbo = makeEvent("TJ5", 1003);
		lumo_ev_jumbo_emit(&jumbo, reinterpret_cast<const uint8_t *>("hello"), 5);
		// With a size of 0 the data pointer may be null, and a record is still written.
		lumo_ev empty = makeEvent("TJ0", 1004);
		lumo_ev_jumbo_emit(&empty, nullptr, 0);
		// The pair of this last flush never reaches the file.
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
	std::string written = trace::readFile(_dir / threadPath("trace", "golden", 7, 42) + "/stream.obs");
	std::string golden = trace::readFile(std::string(LUMO_TEST_DATA_DIR) + "/golden.obs");
	EXPECT_EQ(written, golden);
}

TEST_F(LumoStream, FlushInTheMiddleOfTheBuffer)
{
	std::string stream = thread(3) + "/stream.obs";
	expectClean(run([&] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		for (int i = 0; i < 3; i++) {
			lumo_ev ev = makeEvent("Ta.", lumo_clock_now(), {bytesOf<int32_t>(i)});
			lumo_ev_emit(&ev);
		}
		// Nothing but the header is on disk until the flush.
		EXPECT_EQ(fileSize(stream), 8);
		// A flush writes the buffer first and then puts its own pair into the emptied buffer. The
		// pair is therefore not part of the size checked next: three events of 12 + 4 bytes behind
		// the 8-byte header give 56.
		lumo_flush();
		EXPECT_EQ(fileSize(stream), 8 + 3 * 16);
		for (int i = 3; i < 5; i++) {
			lumo_ev ev = makeEvent("Ta.", lumo_clock_now(), {bytesOf<int32_t>(i)});
			lumo_ev_emit(&ev);
		}
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
	std::vector<trace::Event> events = trace::readStream(stream);
	// Three events from the first flush, then its pair and two more events from the second. The
	// second pair stays in memory, since lumo_thread_free does not write the buffer.
	ASSERT_EQ(events.size(), 7u);
	for (size_t i : {0, 1, 2})
		EXPECT_EQ(events[i].field<int32_t>(0), (int32_t) i);
	expectFlushPair(events, 3);
	EXPECT_LE(events[2].clock, events[3].clock);
	EXPECT_LE(events[4].clock, events[5].clock);
	EXPECT_EQ(events[5].field<int32_t>(0), 3);
	EXPECT_EQ(events[6].field<int32_t>(0), 4);
}

TEST_F(LumoStream, FlushOfAnEmptyBufferWritesOnlyTheEarlierPair)
{
	std::string stream = thread(3) + "/stream.obs";
	expectClean(run([&] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		lumo_flush();
		// Nothing was buffered, so the file keeps its size, but the pair of this flush now waits
		// in the buffer and the next flush writes it.
		EXPECT_EQ(fileSize(stream), 8);
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
	std::vector<trace::Event> events = trace::readStream(stream);
	ASSERT_EQ(events.size(), 2u);
	expectFlushPair(events, 0);
}

TEST_F(LumoStream, HeaderOnlyStreamHoldsNoEvents)
{
	std::string stream = thread(3) + "/stream.obs";
	expectClean(run([] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		lumo_thread_free();
		lumo_proc_fini();
	}));
	EXPECT_EQ(fileSize(stream), 8);
	EXPECT_TRUE(trace::readStream(stream).empty());
}

// fill is the number of bytes buffered beforehand, eventSize the whole event with its 12-byte
// header, and writes tells whether emitting it must write the buffer first.
struct BoundaryCase {
	const char *name;
	size_t fill;
	size_t eventSize;
	bool writes;
};

class LumoBufferBoundary : public LumoStream, public ::testing::WithParamInterface<BoundaryCase> {
};

// An event that would bring the fill to 2 MiB is not copied: the buffer is
// written first and the event leads the next buffer, before the flush pair.
TEST_P(LumoBufferBoundary, WritesWhenTheEventWouldFillTheBuffer)
{
	const BoundaryCase &c = GetParam();
	std::string stream = thread(3) + "/stream.obs";
	size_t fillEvents = 0;
	ChildResult result = run([&] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		fillEvents = fillBuffer(c.fill);
		// Each fill is below the buffer size, so filling alone must not cause a write. Otherwise
		// the event under test would meet a different fill.
		EXPECT_EQ(fileSize(stream), 8);
		lumo_ev ev = eventOfSize("TE!", 1u << 30, c.eventSize);
		lumo_ev_emit(&ev);
		EXPECT_EQ(fileSize(stream), (off_t) (8 + (c.writes ? c.fill : 0)));
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
		// The parent cannot see the child's count: it travels in the status.
		fflush(nullptr);
		// The count modulo 200 plus 2 gives 2 to 201, which fits an exit status and keeps 1 for
		// failed expectations. A fill of 2 MiB - 28 takes 74898 events, so the status is 100.
		// _exit skips the stdio buffers, hence the fflush before it.
		_exit(testing::Test::HasFailure() ? 1 : (int) (fillEvents % 200) + 2);
	});
	ASSERT_TRUE(result.exited) << result.err;
	ASSERT_GE(result.exitCode, 2) << result.err;

	std::vector<trace::Event> events = trace::readStream(stream);
	size_t at = 0;
	while (at < events.size() && events[at].mcv == "Tf.")
		at++;
	EXPECT_EQ(at % 200, (size_t) (result.exitCode - 2));
	ASSERT_LT(at, events.size());
	EXPECT_EQ(events[at].mcv, "TE!");
	// The offset in the file is the header plus the fill in both cases, because splitting the data
	// over two writes adds no bytes between them.
	EXPECT_EQ(events[at].offset, 8 + c.fill);
	if (c.writes) {
		expectFlushPair(events, at + 1);
		// The pair of the explicit flush is the one that was lost.
		EXPECT_EQ(events.size(), at + 3);
	} else {
		EXPECT_EQ(events.size(), at + 1);
	}
}

// The cases lie on both sides of the limit: fill plus event equal to the buffer size already
// writes, one byte less does not, and pastTheEnd would end 8 bytes beyond it.
INSTANTIATE_TEST_SUITE_P(Lumo, LumoBufferBoundary, ::testing::Values(
	BoundaryCase{"fullRecordReachesEnd", bufferSize - 28, 28, true},
	BoundaryCase{"fullRecordOneShort", bufferSize - 29, 28, false},
	BoundaryCase{"bareHeaderReachesEnd", bufferSize - 12, 12, true},
	BoundaryCase{"bareHeaderOneShort", bufferSize - 13, 12, false},
	BoundaryCase{"pastTheEnd", bufferSize - 20, 28, true}),
	[](const auto &info) { return std::string(info.param.name); });

// dataSize counts just the data. The record takes 16 bytes more: the 12-byte header and the 4-byte
// size.
struct JumboCase {
	const char *name;
	size_t fill;
	uint32_t dataSize;
	bool writes;
};

class LumoJumbo : public LumoStream, public ::testing::WithParamInterface<JumboCase> {
};

TEST_P(LumoJumbo, RecordDataAndFlushPair)
{
	const JumboCase &c = GetParam();
	std::string stream = thread(3) + "/stream.obs";
	expectClean(run([&] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		// fillBuffer aborts when asked for 0 bytes, so the cases with an empty buffer skip it.
		if (c.fill > 0)
			fillBuffer(c.fill);
		std::vector<uint8_t> data(c.dataSize);
		for (size_t i = 0; i < data.size(); i++)
			data[i] = (uint8_t) (i * 7);
		// The clock check at the end compares this stamp with the event behind it, so the
		// library's clock must have reached 1 << 30 by then.
		lumo_ev ev = makeEvent("TJ!", 1u << 30);
		lumo_ev_jumbo_emit(&ev, data.data(), c.dataSize);
		// The call fills in the caller's own event, so flags and size can be read back from ev
		// afterwards, for a size of 0 too.
		EXPECT_EQ(ev.header.flags, 0x13);
		EXPECT_EQ(ev.payload.jumbo.size, c.dataSize);
		lumo_ev after = makeEvent("TA.", lumo_clock_now());
		lumo_ev_emit(&after);
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));

	std::vector<trace::Event> events = trace::readStream(stream);
	size_t at = 0;
	while (at < events.size() && events[at].mcv == "Tf.")
		at++;
	ASSERT_LT(at, events.size());
	const trace::Event &jumbo = events[at];
	EXPECT_EQ(jumbo.mcv, "TJ!");
	EXPECT_TRUE(jumbo.jumbo);
	EXPECT_EQ(jumbo.flags, 0x13);
	EXPECT_EQ(jumbo.offset, 8 + c.fill);
	ASSERT_EQ(jumbo.payload.size(), c.dataSize);
	// The data repeats every 256 bytes and 4099 is 16 * 256 + 3, so the samples move through the
	// pattern (0, 21, 42, ...) and data shifted by a few bytes is noticed.
	for (size_t i = 0; i < jumbo.payload.size(); i += 4099)
		ASSERT_EQ(jumbo.payload[i], (uint8_t) (i * 7)) << i;
	size_t next = at + 1;
	// When the jumbo event caused the write, the pair stands directly behind its data and before
	// TA.
	if (c.writes) {
		expectFlushPair(events, next);
		next += 2;
	}
	ASSERT_LT(next, events.size());
	EXPECT_EQ(events[next].mcv, "TA.");
	// A jumbo record that leaves less than a bare event of room makes the
	// next event write the buffer.
	bool nextWrites = !c.writes && c.fill + 16 + c.dataSize + 12 >= bufferSize;
	// In largestAlone the record fills bufferSize - 1 bytes, so the 12 bytes of TA. no longer fit.
	// TA. then leads a new buffer with the pair behind it. The pair of the explicit flush is lost
	// as before.
	if (nextWrites)
		expectFlushPair(events, next + 1);
	EXPECT_EQ(events.size(), next + 1 + (nextWrites ? 2 : 0));
	// The library's own events never go back in time.
	for (size_t i = at + 1; i < events.size(); i++)
		EXPECT_LE(events[i - 1].clock, events[i].clock) << i;
}

// fitsOneShort ends one byte below the limit and reachesEnd exactly on it. In
// nearlyLargestBehindData the record takes bufferSize - 24 bytes, and the pair's two bare events
// need those 24, which would make the buffer full.
INSTANTIATE_TEST_SUITE_P(Lumo, LumoJumbo, ::testing::Values(
	JumboCase{"fitsEmpty", 0, 5, false},
	JumboCase{"sizeZero", 100, 0, false},
	JumboCase{"fitsOneShort", bufferSize - 16 - 84 - 1, 84, false},
	JumboCase{"reachesEnd", bufferSize - 16 - 84, 84, true},
	JumboCase{"pastEnd", bufferSize - 100, 200, true},
	JumboCase{"largestAlone", 0, (uint32_t) bufferSize - 17, false},
	// Too large to leave room for the pair behind it: written at once too.
	JumboCase{"largestBehindData", 1000, (uint32_t) bufferSize - 17, true},
	JumboCase{"nearlyLargestBehindData", 1000, (uint32_t) bufferSize - 40, true}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoStream, PathsAndMetadataCarryNegativeAndLargeIds)
{
	expectClean(run([] {
		// The largest 32-bit process id and a negative thread id must come through unchanged both
		// in the directory names and as JSON numbers.
		lumo_proc_init(1, "host", 2147483647);
		lumo_thread_init(-5);
		lumo_thread_free();
		lumo_proc_fini();
	}));
	std::string dir = thread(-5, 2147483647);
	EXPECT_EQ(fileSize(dir + "/stream.obs"), 8);
	auto metadata = trace::readMetadata(dir + "/stream.json");
	EXPECT_EQ(metadata["lumo"]["tid"], -5);
	EXPECT_EQ(metadata["lumo"]["pid"], 2147483647);
}

// 511 characters pass the length check; a directory name that long is then
// more than Linux file systems take, which mkdir reports.
TEST_F(LumoStream, LoomNameOf511CharactersIsAccepted)
{
	std::string loom(511, 'l');
	ChildResult result = run([&] { lumo_proc_init(1, loom.c_str(), 1); });
	expectAbort(result, "FATAL: mkdir_proc: mkdir " + procPath("trace", loom, 1) + " failed: File name too long\n");

	// The directory is named "loom." plus the name, so 250 characters give 255, the longest file
	// name common Linux file systems take.
	std::string shorter(250, 'l');
	expectClean(run([&] {
		lumo_proc_init(1, shorter.c_str(), 1);
		lumo_proc_fini();
	}));
	EXPECT_TRUE(fs::is_directory(_dir / procPath("trace", shorter, 1)));
}

TEST_F(LumoStream, TraceRootDefaultsToLumo)
{
	// "unset" is a marker for leaving the variable out of the environment and is not passed on. An
	// empty value must act the same way.
	for (const char *value : {"", "unset"}) {
		TempDir dir;
		Environment environment;
		if (std::string(value) != "unset")
			environment.emplace_back("LUMO_TRACEDIR", value);
		// Calls runInChild directly because run would set LUMO_TRACEDIR.
		expectClean(runInChild([] {
			lumo_proc_init(1, "host", 1);
			lumo_proc_fini();
		}, dir.path(), environment));
		EXPECT_TRUE(fs::is_directory(dir / "lumo/loom.host/proc.1")) << value;
	}
}

TEST_F(LumoStream, TreeDirectoriesAndFileModes)
{
	expectClean(run([&] {
		// Fixes the mask in the child so that the modes do not depend on who starts the tests:
		// 0777 becomes 0755 and 0666 becomes 0644.
		umask(022);
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		lumo_thread_free();
		lumo_proc_fini();
	}));
	auto permissions = [](const std::string &path) {
		struct stat status;
		// 01000 lies outside the permission bits, so a path that cannot be examined matches none
		// of the expected modes.
		return stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 01000u;
	};
	EXPECT_EQ(permissions(_dir / "trace/loom.host"), 0755u);
	EXPECT_EQ(permissions(_dir / "trace/loom.host/proc.1"), 0755u);
	EXPECT_EQ(permissions(thread(3)), 0755u);
	EXPECT_EQ(permissions(thread(3) + "/stream.obs"), 0644u);
	EXPECT_EQ(permissions(thread(3) + "/stream.json"), 0644u);
}

// With LUMO_TMPDIR, threads write below it and their stream files move to the
// trace root when they end; the root then holds what it would have held
// without the temporary directory.
TEST_F(LumoStream, TemporaryDirectoryTreeMovesToTheRoot)
{
	// Builds the same scenario for runs with and without a temporary directory. The inner lambda
	// copies keepOther because it outlives this call.
	auto body = [](bool keepOther) {
		return [keepOther] {
			umask(022);
			lumo_proc_init(1, "host", 1);
			lumo_thread_init(3);
			if (const char *tmp = getenv("LUMO_TMPDIR")) {
				std::string tmpThread = threadPath(tmp, "host", 1, 3);
				struct stat status;
				for (std::string dir : {std::string(tmp), std::string(tmp) + "/loom.host",
						procPath(tmp, "host", 1), tmpThread}) {
					ASSERT_EQ(stat(dir.c_str(), &status), 0) << dir;
					// Private to the user.
					EXPECT_EQ(status.st_mode & 0777, 0700u) << dir;
				}
				if (keepOther) {
					EXPECT_TRUE(std::ofstream(tmpThread + "/other.txt") << "kept");
				}
			}
			// The fixed clock makes the stream files of both runs comparable byte for byte. The
			// flush pair, which carries real clock values, stays in the buffer and does not
			// disturb this.
			lumo_ev ev = makeEvent("Ta.", 5, {bytesOf<uint32_t>(77)});
			lumo_ev_emit(&ev);
			lumo_flush();
			lumo_attr_set_str("user.note", "moved");
			lumo_thread_free();
			lumo_proc_fini();
		};
	};

	TempDir plain;
	expectClean(runInChild(body(false), plain.path(), {{"LUMO_TRACEDIR", "trace"}}));

	// The library creates both levels of "tmp/lumo" but removes just the last one at the end, so
	// "tmp" remains.
	expectClean(run(body(false), {{"LUMO_TMPDIR", "tmp/lumo"}}));
	EXPECT_FALSE(fs::exists(_dir / "tmp/lumo"));
	EXPECT_TRUE(fs::is_directory(_dir / "tmp"));
	for (const char *file : {"stream.obs", "stream.json"}) {
		std::string expected = trace::readFile(plain / threadPath("trace", "host", 1, 3) + "/" + file);
		EXPECT_EQ(trace::readFile(thread(3) + "/" + file), expected) << file;
		struct stat status;
		ASSERT_EQ(stat((thread(3) + "/" + file).c_str(), &status), 0);
		// Moved files have the ordinary mode of the trace root, although the directories they came
		// from were 0700.
		EXPECT_EQ(status.st_mode & 0777, 0644u);
	}

	// Files that are not streams stay behind, and so does their directory.
	TempDir other;
	expectClean(runInChild(body(true), other.path(), {{"LUMO_TRACEDIR", "trace"}, {"LUMO_TMPDIR", "tmp"}}));
	EXPECT_TRUE(fs::exists(other / threadPath("tmp", "host", 1, 3) + "/other.txt"));
	EXPECT_FALSE(fs::exists(other / threadPath("tmp", "host", 1, 3) + "/stream.obs"));
	EXPECT_TRUE(fs::exists(other / threadPath("trace", "host", 1, 3) + "/stream.obs"));
}

TEST_F(LumoStream, TemporaryRootThatCannotBeRemovedWarns)
{
	// rmdir refuses "." with EINVAL. This costs a warning, not the run, and the loom directory
	// below it is still removed.
	ChildResult result = run([] {
		lumo_proc_init(1, "host", 1);
		lumo_proc_fini();
	}, {{"LUMO_TMPDIR", "."}});
	expectClean(result);
	EXPECT_EQ(result.err, "WARN: cannot remove dir .: Invalid argument\n");
	EXPECT_FALSE(fs::exists(_dir / "loom.host"));
}

TEST_F(LumoStream, MoveThatCannotCreateTheFinalFileKeepsTheSource)
{
	ChildResult result = run([] {
		lumo_proc_init(1, "host", 1);
		// The final thread directory must exist once this returns, even in temporary mode, since
		// the ofstream that follows cannot create directories.
		lumo_thread_init(3);
		// Someone else's file where the stream must go.
		EXPECT_TRUE(std::ofstream(threadPath("trace", "host", 1, 3) + "/stream.obs") << "x");
		lumo_thread_free();
		lumo_proc_fini();
	}, {{"LUMO_TMPDIR", "tmp"}});
	expectClean(result);
	std::string finalDir = threadPath("trace", "host", 1, 3);
	EXPECT_EQ(result.err,
		"ERROR: move_thread_to_final: fopen(" + finalDir + "/stream.obs) failed: File exists\n"
		"ERROR: move_thdir_to_final: errors occurred when moving the thread dir to " + finalDir + "\n");
	EXPECT_EQ(trace::readFile(_dir / finalDir + "/stream.obs"), "x");
	// The source keeps its 8-byte header. The failure of one file does not stop the move either:
	// stream.json still reaches the final directory.
	EXPECT_EQ(fileSize(_dir / threadPath("tmp", "host", 1, 3) + "/stream.obs"), 8);
	EXPECT_TRUE(fs::exists(_dir / finalDir + "/stream.json"));
}

// A stream of the same thread id (an id reused within the process, or a
// file planted there) is never opened again: it may be another thread's, or a
// link to anywhere.
TEST_F(LumoStream, SecondStreamOfTheSameThreadIdIsRefused)
{
	ChildResult result = run([] {
		lumo_proc_init(1, "host", 1);
		std::thread first([] {
			lumo_thread_init(3);
			lumo_ev ev = makeEvent("Ta.", 5);
			lumo_ev_emit(&ev);
			lumo_flush();
			lumo_thread_free();
		});
		// The first thread has ended and closed its stream before the second takes the same id, so
		// the refusal does not depend on both being active.
		first.join();
		std::thread second([] { lumo_thread_init(3); });
		second.join();
	});
	expectAbort(result, "FATAL: create_trace_stream: open " + threadPath("trace", "host", 1, 3)
		+ "/stream.obs failed: File exists\n");
	// The refused attempt left the first stream as it was: its one event, and metadata marked as
	// finished.
	std::vector<trace::Event> events = trace::readStream(thread(3) + "/stream.obs");
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].mcv, "Ta.");
	EXPECT_EQ(trace::readMetadata(thread(3) + "/stream.json")["lumo"]["finished"], 1);
}

TEST_F(LumoStream, FilesAreNeverWrittenThroughSymbolicLinks)
{
	std::string target = _dir / "target";
	std::string dir = threadPath("trace", "host", 1, 3);
	struct Case {
		const char *file;
		// true plants the link before lumo_thread_init, which then meets it when creating the
		// stream. false plants it afterwards, so that lumo_attr_flush meets it when storing the
		// metadata again.
		bool beforeInit;
		std::string err;
	} cases[] = {
		{"stream.obs", true, "FATAL: create_trace_stream: open " + dir + "/stream.obs failed: File exists\n"},
		{"stream.json", false, "FATAL: thread_metadata_store: failed to write thread metadata\n"},
	};
	for (const Case &c : cases) {
		std::error_code ignored;
		// Each case needs a new tree, because lumo_proc_init refuses a process directory that
		// already exists.
		fs::remove_all(_dir / "trace", ignored);
		ASSERT_TRUE(std::ofstream(target) << "precious");
		ChildResult result = run([&] {
			lumo_proc_init(1, "host", 1);
			if (!c.beforeInit)
				lumo_thread_init(3);
			fs::create_directories(dir);
			// create_symlink fails if the name is taken, and in the second case lumo_thread_init
			// may already have put stream.json there. Removing a missing file is no error.
			fs::remove(dir + "/" + c.file);
			fs::create_symlink(target, dir + "/" + c.file);
			if (c.beforeInit)
				lumo_thread_init(3);
			else
				lumo_attr_flush();
		});
		expectAbort(result, c.err);
		EXPECT_EQ(trace::readFile(target), "precious") << c.file;
	}
}

TEST_F(LumoStream, ProcessDirectoryOfAnEarlierRunIsRefused)
{
	for (const char *tmp : {"", "tmp"}) {
		std::error_code ignored;
		fs::remove_all(_dir / "trace", ignored);
		fs::remove_all(_dir / "tmp", ignored);
		// An empty LUMO_TMPDIR counts as not set, so the directory in the way has to be planted
		// below the trace root then.
		std::string root = (tmp[0] != '\0') ? tmp : "trace";
		ASSERT_TRUE(fs::create_directories(_dir / procPath(root, "host", 1)));
		ChildResult result = run([] { lumo_proc_init(1, "host", 1); }, {{"LUMO_TMPDIR", tmp}});
		expectAbort(result, "FATAL: mkdir_proc: process directory " + procPath(root, "host", 1)
			+ " already exists\n");
	}
	// In temporary mode the final directory must be new too.
	std::error_code ignored;
	// With the temporary side cleared, the final process directory is the one left to refuse.
	fs::remove_all(_dir / "tmp", ignored);
	ASSERT_TRUE(fs::create_directories(_dir / procPath("trace", "host", 1)));
	ChildResult result = run([] { lumo_proc_init(1, "host", 1); }, {{"LUMO_TMPDIR", "tmp"}});
	expectAbort(result, "FATAL: mkdir_proc: process directory " + procPath("trace", "host", 1)
		+ " already exists\n");
}

TEST_F(LumoStream, WriteFailureStopsTheProcess)
{
	ChildResult result = run([] {
		lumo_proc_init(1, "host", 1);
		lumo_thread_init(3);
		// Files may not grow past 1 MiB: the first buffer write fails part way.
		signal(SIGXFSZ, SIG_IGN);
		// The limit is half the 2 MiB buffer, so the header and part of the data fit before write
		// fails with EFBIG. SIGXFSZ has to be ignored for this, as its default action would end
		// the process before the library could report anything.
		struct rlimit limit = {1 << 20, 1 << 20};
		setrlimit(RLIMIT_FSIZE, &limit);
		// Only the library's abort ends this loop. 74898 events of 28 bytes fit in the buffer, and
		// the next one triggers the failing write.
		for (;;) {
			lumo_ev ev = eventOfSize("Tf.", 1, 28);
			lumo_ev_emit(&ev);
		}
	});
	expectAbort(result, "FATAL: write_evbuf: failed to write buffer to disk: File too large\n");
}

} // namespace
