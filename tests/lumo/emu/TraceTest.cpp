// Loading a trace directory: the walk, the relative paths and their order,
// symbolic links, every loading error as a chain of messages, and a
// read-only trace loaded by an unprivileged user.

#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EmuTestSupport.hpp"

using namespace lumoemu;
using testtrace::event;
using testtrace::Thread;

namespace fs = std::filesystem;

namespace {

// The streams are listed in the order trace_load left them, so comparing the result with an
// expected list checks the sorting as well as which streams were found.
std::vector<std::string> relpaths(const trace &t)
{
	std::vector<std::string> out;
	for (const auto &s : t.streams)
		out.push_back(s->relpath);
	return out;
}

// An empty folder leaves the choice to writeTrace, which the expected paths below show as
// loom.host/proc.1/thread.<tid>. Any other folder is taken relative to the trace directory.
Thread thread(int tid, std::string folder = "")
{
	Thread th;
	th.tid = tid;
	th.cpus = {{0, 0}};
	th.events = {event("OHx", 10 + (uint64_t) tid)};
	th.folder = std::move(folder);
	return th;
}

// The trace lives in a subfolder "t" that the fixture names but does not create. A test can thus
// leave it missing, or put something beside it that is still inside the temporary directory.
class EmuTrace : public ::testing::Test {
protected:
	TempDir _dir;
	// _root is built from _dir, so it must stay declared after it: members are initialised in
	// declaration order.
	std::string _root = _dir / "t";
};

TEST_F(EmuTrace, AnyStreamBelowTheDirectoryInPathOrder)
{
	testtrace::writeTrace(_root, {thread(2), thread(10), thread(3, "x/y/z"), thread(4, "B"), thread(5, "a")});
	// A folder named "stream.json" and a file of another name are no streams.
	fs::create_directories(_root + "/q/stream.json");
	// The backup name goes next to a folder with the exact stream name, so the walk has to compare
	// the whole file name and also check that it is a regular file.
	testtrace::writeFile(_root + "/q/stream.json.bak", "{}");

	MessageCapture capture(_dir.path());
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	// Byte order: upper case before lower case, "10" before "2".
	std::vector<std::string> expected = {"B", "a", "loom.host/proc.1/thread.10", "loom.host/proc.1/thread.2",
		"x/y/z"};
	EXPECT_EQ(relpaths(t), expected);
	EXPECT_EQ(t.tracedir, _root);
	// Index 4 is "x/y/z", the last in byte order. Its three folder levels show how path, obspath
	// and jsonpath are joined from the trace directory and the relative path.
	const stream &s = *t.streams[4];
	EXPECT_EQ(s.path, _root + "/x/y/z");
	EXPECT_EQ(s.obspath, _root + "/x/y/z/stream.obs");
	EXPECT_EQ(s.jsonpath, _root + "/x/y/z/stream.json");
	// Loading checks the header and leaves the read position behind it: four bytes of magic, then
	// the version from byte 4, which makes 8.
	EXPECT_EQ(s.readOffset, 8);
	EXPECT_EQ(s.active, 1);
	ASSERT_TRUE(s.metadata.has_value());
	// The tid comes from the metadata, so this ties the entry to thread(3) and not only to a
	// folder name.
	EXPECT_EQ(json_dotget_int(*s.metadata, "lumo.tid"), 3);
	EXPECT_EQ(capture.lines(), std::vector<std::string>{"lumoemu: INFO: loaded 5 streams"});
}

TEST_F(EmuTrace, TrailingSlashesLoadTheSame)
{
	testtrace::writeTrace(_root, {thread(1), thread(2, "deeper/x")});
	MessageCapture capture;
	trace plain;
	trace slashed;
	ASSERT_EQ(trace_load(plain, _root.c_str()), 0);
	// All the slashes must go before the relative paths are cut. A prefix longer by some slashes
	// would shift the cut and change relpath.
	ASSERT_EQ(trace_load(slashed, (_root + "///").c_str()), 0);
	EXPECT_EQ(slashed.tracedir, _root);
	EXPECT_EQ(relpaths(slashed), relpaths(plain));
	EXPECT_EQ(slashed.streams[0]->path, plain.streams[0]->path);
}

TEST_F(EmuTrace, StreamInTheTraceDirectoryItself)
{
	testtrace::writeTrace(_root, {thread(1, ".")});
	MessageCapture capture;
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	ASSERT_EQ(t.streams.size(), 1u);
	// The walk names the file "<dir>/stream.json": the relative path is empty.
	EXPECT_EQ(t.streams[0]->relpath, "");
	EXPECT_EQ(t.streams[0]->path, _root);
	EXPECT_EQ(t.streams[0]->obspath, _root + "/stream.obs");
}

// Deeper than the 50 directories the walk keeps open.
TEST_F(EmuTrace, DeepFolders)
{
	// The loop gives "d0/d1/.../d79". Only the first part has no slash before it, so the path
	// stays relative and can be compared with relpath as it is.
	std::string folder;
	for (int i = 0; i < 80; i++)
		folder += (i ? "/d" : "d") + std::to_string(i);
	testtrace::writeTrace(_root, {thread(1, folder), thread(2)});
	MessageCapture capture;
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	std::vector<std::string> expected = {folder, "loom.host/proc.1/thread.2"};
	EXPECT_EQ(relpaths(t), expected);
}

TEST_F(EmuTrace, SymbolicLinksAreFollowed)
{
	// This trace lies beside _root, not below it, so the link is the only way by which the walk
	// can reach its stream.
	std::string outside = _dir / "elsewhere";
	testtrace::writeTrace(outside, {thread(7, "th")});
	testtrace::writeTrace(_root, {thread(1)});
	fs::create_directory_symlink(outside + "/th", _root + "/linked");
	MessageCapture capture;
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	// The stream is known by the path through the link, "linked", and not by the folder the link
	// points to.
	std::vector<std::string> expected = {"linked", "loom.host/proc.1/thread.1"};
	EXPECT_EQ(relpaths(t), expected);
}

// Links back to folders already on the way: the walk visits each folder once
// and ends.
TEST_F(EmuTrace, LinkLoopEnds)
{
	testtrace::writeTrace(_root, {thread(1)});
	// A relative target is resolved from the folder that holds the link, so ".." in proc.1 means
	// loom.host. The second link leads back to the trace directory itself. Without the check for
	// visited folders, thread.1 could be reached by endlessly many paths.
	fs::create_directory_symlink("..", _root + "/loom.host/proc.1/up");
	fs::create_directory_symlink(_root, _root + "/loom.host/root");
	MessageCapture capture;
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	EXPECT_EQ(relpaths(t), std::vector<std::string>{"loom.host/proc.1/thread.1"});
}

// A link that resolves to itself cannot be followed: the walk fails with
// the message of any walk failure.
TEST_F(EmuTrace, LinkCycleFailsTheWalk)
{
	testtrace::writeTrace(_root, {thread(1)});
	// The target is relative too, so "self" names the link itself. The failure belongs to the walk
	// and not to a stream, which is why no load_stream message comes before the nftw one.
	fs::create_symlink("self", _root + "/self");
	MessageCapture capture;
	trace t;
	EXPECT_EQ(trace_load(t, _root.c_str()), -1);
	EXPECT_EQ(capture.lines(), std::vector<std::string>{"lumoemu: ERROR: trace_load: nftw failed"});
}

// ---- Loading errors ----

struct LoadCase {
	// Becomes the last part of the test name, so it must be unique and made of letters, digits and
	// underscores.
	const char *label;
	std::vector<Thread> threads;
	// Every line that the load prints, the innermost error first.
	std::vector<std::string> messages;
};

const std::string obsOf = "{dir}/t/loom.host/proc.1/thread.1/stream.obs";
const std::string jsonOf = "{dir}/t/loom.host/proc.1/thread.1/stream.json";
// These two lines end each chain, whichever file was at fault. The constants here build on each
// other and on the paths above, and loadCases uses them all, so their order matters: objects in
// one source file are initialised from top to bottom.
const std::vector<std::string> loadTail = {
	"lumoemu: ERROR: load_stream: emu_steam_load failed", "lumoemu: ERROR: trace_load: nftw failed"};
const std::vector<std::string> obsTail = {"lumoemu: ERROR: stream_load: load_obs failed", loadTail[0], loadTail[1]};
const std::vector<std::string> jsonTail = {
	"lumoemu: ERROR: stream_load: load_json failed for: " + jsonOf, loadTail[0], loadTail[1]};

// The head is taken by value, so the insertion changes a private copy and the shared tails stay as
// they are.
std::vector<std::string> chain(std::vector<std::string> head, const std::vector<std::string> &tail)
{
	head.insert(head.end(), tail.begin(), tail.end());
	return head;
}

// The change runs at once, while the table is built. The editStream and editMetadata functions it
// may store run later, when the files are written and there is content to edit.
Thread with(std::function<void(Thread &)> change)
{
	Thread th = thread(1);
	change(th);
	return th;
}

// Each case spoils one thing in thread.1. Seven bytes are one short of the header. Setting b[4] to
// 3 changes the lowest byte of a little-endian version, so the message reports 3. A version stored
// as the text "3" is present but reads as the number 0, hence "mismatch 0" and not "missing
// attribute". A duplicate member is refused by the parser itself, so it gives the same message as
// cut-off JSON.
const LoadCase loadCases[] = {
	{"no_stream_file", {with([](Thread &th) { th.noStream = true; })},
		chain({"lumoemu: ERROR: load_obs: open " + obsOf + " failed: No such file or directory"}, obsTail)},
	{"empty_stream_file", {with([](Thread &th) { th.editStream = [](std::string &b) { b.clear(); }; })},
		chain({"lumoemu: ERROR: load_stream_fd: stream " + obsOf + " is empty",
			      "lumoemu: ERROR: load_obs: load_stream_fd failed for: " + obsOf},
			obsTail)},
	{"seven_bytes", {with([](Thread &th) { th.editStream = [](std::string &b) { b.resize(7); }; })},
		chain({"lumoemu: ERROR: check_stream_header: stream '" + obsOf + "': incomplete stream header",
			      "lumoemu: ERROR: load_obs: stream has bad header: " + obsOf},
			obsTail)},
	{"wrong_magic", {with([](Thread &th) { th.editStream = [](std::string &b) { b[0] = 'L'; }; })},
		chain({"lumoemu: ERROR: check_stream_header: stream '" + obsOf +
				      "': wrong stream magic 'Lumo' (expected 'lumo')",
			      "lumoemu: ERROR: load_obs: stream has bad header: " + obsOf},
			obsTail)},
	{"wrong_version", {with([](Thread &th) { th.editStream = [](std::string &b) { b[4] = 3; }; })},
		chain({"lumoemu: ERROR: check_stream_header: stream '" + obsOf +
				      "': stream version mismatch 3 (expected 1)",
			      "lumoemu: ERROR: load_obs: stream has bad header: " + obsOf},
			obsTail)},
	{"no_metadata_text", {with([](Thread &th) { th.metadataText = ""; })},
		chain({"lumoemu: ERROR: load_json: json_parse_file_with_comments() failed"}, jsonTail)},
	{"bad_json", {with([](Thread &th) { th.metadataText = "{\"version\": 3,"; })},
		chain({"lumoemu: ERROR: load_json: json_parse_file_with_comments() failed"}, jsonTail)},
	{"duplicate_member", {with([](Thread &th) { th.metadataText = "{\"version\": 3, \"version\": 3}"; })},
		chain({"lumoemu: ERROR: load_json: json_parse_file_with_comments() failed"}, jsonTail)},
	{"not_an_object", {with([](Thread &th) { th.metadataText = "[3]"; })},
		chain({"lumoemu: ERROR: load_json: json_value_get_object() failed"}, jsonTail)},
	{"missing_version", {with([](Thread &th) { th.editMetadata = [](auto &m) { m.erase("version"); }; })},
		chain({"lumoemu: ERROR: check_version: missing attribute \"version\"",
			      "lumoemu: ERROR: load_json: check_version failed"},
			jsonTail)},
	{"other_version", {with([](Thread &th) { th.editMetadata = [](auto &m) { m["version"] = 2; }; })},
		chain({"lumoemu: ERROR: check_version: metadata version mismatch 2 (expected 3)",
			      "lumoemu: ERROR: load_json: check_version failed"},
			jsonTail)},
	{"version_as_text", {with([](Thread &th) { th.editMetadata = [](auto &m) { m["version"] = "3"; }; })},
		chain({"lumoemu: ERROR: check_version: metadata version mismatch 0 (expected 3)",
			      "lumoemu: ERROR: load_json: check_version failed"},
			jsonTail)},
	// The first failing stream stops the walk.
	{"first_failure_stops", {with([](Thread &th) { th.noStream = true; }), thread(2)},
		chain({"lumoemu: ERROR: load_obs: open " + obsOf + " failed: No such file or directory"}, obsTail)},
};

class EmuTraceLoadError : public EmuTrace, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(EmuTraceLoadError, ChainOfMessages)
{
	testtrace::writeTrace(_root, GetParam().threads);
	MessageCapture capture(_dir.path());
	trace t;
	EXPECT_EQ(trace_load(t, _root.c_str()), -1);
	// Comparing the whole list also rules out extra lines: the valid thread.2 of
	// first_failure_stops adds none, and no "loaded" line follows a failure.
	EXPECT_EQ(capture.lines(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Files, EmuTraceLoadError, ::testing::ValuesIn(loadCases),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuTrace, StreamFileThatIsAFifo)
{
	Thread th = thread(1);
	// Leaves the name stream.obs free for the FIFO.
	th.noStream = true;
	testtrace::writeTrace(_root, {th});
	// The FIFO has no writer, and a plain open for reading would wait for one, so this test ends
	// only if the loader opens without blocking. The size of a FIFO is 0, hence the message of an
	// empty file.
	ASSERT_EQ(mkfifo((_root + "/loom.host/proc.1/thread.1/stream.obs").c_str(), 0644), 0);
	MessageCapture capture(_dir.path());
	trace t;
	EXPECT_EQ(trace_load(t, _root.c_str()), -1);
	EXPECT_EQ(capture.lines(), chain({"lumoemu: ERROR: load_stream_fd: stream " + obsOf + " is empty",
					   "lumoemu: ERROR: load_obs: load_stream_fd failed for: " + obsOf},
					   obsTail));
}

// A folder opens for reading but cannot be mapped.
TEST_F(EmuTrace, StreamFileThatIsAFolder)
{
	Thread th = thread(1);
	th.noStream = true;
	testtrace::writeTrace(_root, {th});
	fs::create_directory(_root + "/loom.host/proc.1/thread.1/stream.obs");
	MessageCapture capture(_dir.path());
	trace t;
	EXPECT_EQ(trace_load(t, _root.c_str()), -1);
	std::vector<std::string> lines = capture.lines();
	// One line that depends on the file system, one from load_obs and the three of obsTail. The
	// check must stop the test here, as the lines below index and slice the list.
	ASSERT_EQ(lines.size(), 5u);
	// "mmap failed: No such device", or "is empty" where a folder has size 0.
	EXPECT_EQ(lines[0].rfind("lumoemu: ERROR: load_stream_fd: ", 0), 0u) << lines[0];
	std::vector<std::string> rest(lines.begin() + 1, lines.end());
	EXPECT_EQ(rest, chain({"lumoemu: ERROR: load_obs: load_stream_fd failed for: " + obsOf}, obsTail));
}

TEST_F(EmuTrace, CommentsInTheMetadata)
{
	Thread th = thread(1);
	th.comments = true;
	testtrace::writeTrace(_root, {th});
	MessageCapture capture;
	trace t;
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	EXPECT_EQ(json_dotget_int(*t.streams[0]->metadata, "lumo.tid"), 1);
}

TEST_F(EmuTrace, MissingDirectory)
{
	MessageCapture capture(_dir.path());
	trace t;
	// The message names the directory without the slash given here, so the slashes are removed
	// before the directory is opened.
	EXPECT_EQ(trace_load(t, (_root + "/").c_str()), -1);
	EXPECT_EQ(capture.lines(),
		std::vector<std::string>{"lumoemu: ERROR: trace_load: cannot open \"{dir}/t\": No such file or directory"});
}

TEST_F(EmuTrace, EmptyDirectory)
{
	fs::create_directories(_root);
	MessageCapture capture;
	trace t;
	// A trace without streams is no error: the load succeeds and reports a count of 0.
	ASSERT_EQ(trace_load(t, _root.c_str()), 0);
	EXPECT_TRUE(t.streams.empty());
	EXPECT_EQ(capture.lines(), std::vector<std::string>{"lumoemu: INFO: loaded 0 streams"});
}

TEST_F(EmuTrace, PathsTooLong)
{
	MessageCapture capture;
	trace t;
	// 4096 is PATH_MAX on Linux, which counts the terminating null, so this path is one character
	// too long.
	std::string path(4096, 'p');
	EXPECT_EQ(trace_load(t, path.c_str()), -1);
	EXPECT_EQ(capture.lines(), std::vector<std::string>{"lumoemu: ERROR: trace_load: path too long: " + path});

	capture.clear();
	// Called directly, load_stream skips the length check of trace_load, so the copy of the path
	// is what refuses it.
	EXPECT_EQ(load_stream(t, path.c_str()), -1);
	std::vector<std::string> expected = {"lumoemu: ERROR: path_copy: path too long: " + path,
		"lumoemu: ERROR: load_stream: path_copy failed", "lumoemu: ERROR: load_stream: emu_steam_load failed"};
	EXPECT_EQ(capture.lines(), expected);

	// 4095 characters still fit.
	capture.clear();
	path.pop_back();
	// The length is accepted now and the load fails one step later, at opening a directory that
	// does not exist.
	EXPECT_EQ(trace_load(t, path.c_str()), -1);
	EXPECT_EQ(capture.lines().size(), 1u);
	EXPECT_NE(capture.lines()[0].find("cannot open"), std::string::npos);
}

// ---- A read-only trace ----

// Streams are opened for reading only, so a trace that the user may read but
// not write loads.  Root may open any file for writing, so the loading runs
// as "nobody" in a child when the tests run as root.
TEST_F(EmuTrace, ReadOnlyTraceOfAnotherUser)
{
	testtrace::writeTrace(_root, {thread(1), thread(2)});
	for (const auto &entry : fs::recursive_directory_iterator(_dir.path())) {
		// A directory needs the execute bit as well, or the files in it could not be reached by
		// name.
		chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
	}
	// The iteration leaves out the directory it starts from, and other users must be able to pass
	// through it to reach the trace.
	chmod(_dir.path().c_str(), 0755);

	// The child has its own copy of the memory, so its messages can only come back through a pipe.
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(pipeEnds[0]);
		// 2: could not drop privileges; 1: the load failed; 0: loaded.
		int status = 0;
		if (geteuid() == 0) {
			const uid_t nobody = 65534;
			// The user must change last, because without root's rights the groups can no longer be
			// set. Setting the real, effective and saved ids together leaves none to switch back
			// to.
			if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
				setresuid(nobody, nobody, nobody) != 0)
				_exit(2);
		}
		std::string messages;
		{
			// The scope ends the trace and the capture before the result is sent, so the text is
			// copied out of the capture first.
			MessageCapture capture;
			trace t;
			status = (trace_load(t, _root.c_str()) == 0 && t.streams.size() == 2) ? 0 : 1;
			messages = capture.text();
		}
		if (write(pipeEnds[1], messages.data(), messages.size()) < 0)
			status = 1;
		// _exit skips destructors and exit handlers, so the child does not run the cleanup of the
		// fixture or of the test framework a second time.
		_exit(status);
	}
	// read reports the end only when no write end is open, so the parent has to close its own copy
	// before the loop.
	close(pipeEnds[1]);
	std::string messages;
	char chunk[1024];
	ssize_t n;
	// The pipe is drained before waitpid: a child blocked on a full pipe would never exit.
	while ((n = read(pipeEnds[0], chunk, sizeof(chunk))) > 0)
		messages.append(chunk, (size_t) n);
	close(pipeEnds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	if (WEXITSTATUS(status) == 2)
		GTEST_SKIP() << "cannot run as an unprivileged user here (no CAP_SETUID?)";
	EXPECT_EQ(WEXITSTATUS(status), 0) << messages;
	EXPECT_EQ(messages, "lumoemu: INFO: loaded 2 streams\n");
}

} // namespace
