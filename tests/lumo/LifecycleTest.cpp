// Process and thread life cycle: every refusal and its exact report line.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "lumo/support/LumoTestSupport.hpp"
#include "lumo/support/TempDir.hpp"

namespace {

// Drives the library's process and thread calls in valid and invalid orders, with a child process
// for the scenarios that change its state, since a refusal aborts and initialisation cannot be
// repeated. The small helpers bring the child to a known state, and a table of refusals pairs a
// body with the report it must print. The tests after the table cover what must go on working: a
// second thread initialisation, the ready flag, the version and the clock.
void ready()
{
	lumo_proc_init(1, "host", 5);
	lumo_thread_init(9);
}

// Leaves the thread finished while the process is still initialised, which the library reports
// differently from a thread that was never initialised.
void ended()
{
	ready();
	lumo_thread_free();
}

void emit()
{
	lumo_ev ev = makeEvent("Ta.", 1);
	lumo_ev_emit(&ev);
}

// A relative path of exactly length characters, in components short enough
// for the file system.
std::string longRoot(size_t length)
{
	// The length must be at least 1, because back() below needs a non-empty string. For 4071,
	// twenty components of 200 with their separators make 4019 characters; the next round adds '/'
	// and min(200, 51) = 51 letters, which gives 4071 exactly.
	std::string root;
	while (root.size() < length) {
		if (!root.empty())
			root += '/';
		// The size is read after the separator was added, so the separator counts towards the
		// length. With a length of 201 the second round adds '/' and no letters, and the step
		// after the loop turns that '/' into the last letter.
		root += std::string(std::min<size_t>(200, length - root.size()), 'd');
	}
	// No trailing separator: the last component holds at least one character.
	if (root.back() == '/')
		root.back() = 'd';
	return root;
}

struct Refusal {
	// Used as the test's name suffix, so it must be unique within the table and hold only
	// characters that GoogleTest accepts in a name.
	const char *name;
	// Runs in the child and is expected to abort there; nothing after the refused call is reached.
	std::function<void()> body;
	std::string err;
	// Empty by default, so that a case lists variables only when they matter to it.
	Environment environment = {};
};

class LumoLifecycleRefusal : public ::testing::TestWithParam<Refusal> {
};

TEST_P(LumoLifecycleRefusal, AbortsWithItsMessage)
{
	const Refusal &c = GetParam();
	TempDir dir;
	// The temporary stream is closed at the end of this statement, so the file is complete before
	// the child starts. The rootIsAFile case uses it as its trace root.
	ASSERT_TRUE(std::ofstream(dir / "file") << "not a directory");
	Environment environment = c.environment;
	// A case that tests the trace root brings its own LUMO_TRACEDIR. The others get "trace" below
	// the temporary directory, and a case that sets only LUMO_TMPDIR gets both variables.
	bool rootGiven = false;
	for (const auto &variable : environment)
		rootGiven = rootGiven || variable.first == "LUMO_TRACEDIR";
	if (!rootGiven)
		environment.emplace_back("LUMO_TRACEDIR", "trace");
	expectAbort(runInChild(c.body, dir.path(), environment), c.err);
}

const std::string threadDir = threadPath("trace", "host", 5, 9);

// The expected text includes the final newline. The path cases work by adding lengths: a root of
// 4090 characters followed by the 10 of "/loom.host" makes 4100, which is refused as a loom path,
// while the temporary directory of 4096 is refused by itself before anything is joined to it.
INSTANTIATE_TEST_SUITE_P(Lumo, LumoLifecycleRefusal, ::testing::Values(
	Refusal{"secondProcInit", [] { ready(); lumo_proc_init(1, "host", 6); },
		"FATAL: lumo_proc_init: pid 6 already initialized\n"},
	Refusal{"procInitAfterFini", [] { lumo_proc_init(1, "host", 5); lumo_proc_fini(); lumo_proc_init(1, "host", 5); },
		"FATAL: lumo_proc_init: pid 5 has finished, cannot init again\n"},
	Refusal{"loomOf512", [] { lumo_proc_init(1, std::string(512, 'x').c_str(), 5); },
		"FATAL: lumo_proc_init: loom name too long: " + std::string(512, 'x') + "\n"},
	Refusal{"loomPathTooLong", [] { lumo_proc_init(1, "host", 5); },
		"FATAL: create_proc_dir: loom path too long: " + std::string(4090, 'r') + "/loom.host\n",
		{{"LUMO_TRACEDIR", std::string(4090, 'r')}}},
	Refusal{"tmpdirTooLong", [] { lumo_proc_init(1, "host", 5); },
		"FATAL: create_proc_dir: tmpdir path too long: " + std::string(4096, 't') + "\n",
		{{"LUMO_TMPDIR", std::string(4096, 't')}}},
	Refusal{"tmpLoomPathTooLong", [] { lumo_proc_init(1, "host", 5); },
		"FATAL: create_proc_dir: loom path too long: " + std::string(4090, 't') + "/loom.host\n",
		{{"LUMO_TMPDIR", std::string(4090, 't')}}},
	Refusal{"rootIsAFile", [] { lumo_proc_init(1, "host", 5); },
		"FATAL: mkdir_proc: mkdir file/loom.host/proc.5/ failed: Not a directory\n",
		{{"LUMO_TRACEDIR", "file"}}},
	Refusal{"procFiniBeforeInit", [] { lumo_proc_fini(); },
		"FATAL: lumo_proc_fini: process not ready\n"},
	Refusal{"procFiniTwice", [] { lumo_proc_init(1, "host", 5); lumo_proc_fini(); lumo_proc_fini(); },
		"FATAL: lumo_proc_fini: process not ready\n"},
	Refusal{"threadInitBeforeProc", [] { lumo_thread_init(9); },
		"FATAL: lumo_thread_init: process not ready\n"},
	Refusal{"threadInitAfterProcFini", [] { lumo_proc_init(1, "host", 5); lumo_proc_fini(); lumo_thread_init(9); },
		"FATAL: lumo_thread_init: process not ready\n"},
	Refusal{"threadIdZero", [] { lumo_proc_init(1, "host", 5); lumo_thread_init(0); },
		"FATAL: lumo_thread_init: cannot use tid=0\n"},
	Refusal{"threadInitAfterFree", [] { ended(); lumo_thread_init(9); },
		"FATAL: lumo_thread_init: thread 9 has finished, cannot init again\n"},
	// A root of 4071 characters leaves room for the process directory (18
	// more) but not for "/thread.9"; one of 4060 for the thread directory but
	// not for its stream.
	Refusal{"threadPathTooLong", [] { lumo_proc_init(1, "host", 5); lumo_thread_init(9); },
		"FATAL: mkdir_thread: path too long: " + longRoot(4071) + "/loom.host/proc.5//thread.9\n",
		{{"LUMO_TRACEDIR", longRoot(4071)}}},
	Refusal{"streamPathTooLong", [] { lumo_proc_init(1, "host", 5); lumo_thread_init(9); },
		"FATAL: create_trace_stream: path too long: " + longRoot(4060)
			+ "/loom.host/proc.5//thread.9/stream.obs\n",
		{{"LUMO_TRACEDIR", longRoot(4060)}}},
	Refusal{"threadDirIsAFile", [] {
			lumo_proc_init(1, "host", 5);
			// The process directory exists by now, so a plain file can take the name that the
			// thread directory needs.
			EXPECT_TRUE(std::ofstream(threadPath("trace", "host", 5, 9)) << "x");
			lumo_thread_init(9);
		},
		"FATAL: mkdir_thread: mkpath " + threadDir + " failed: Not a directory\n"},
	Refusal{"badLoomText", [] { lumo_proc_init(1, "bad\xff", 5); lumo_thread_init(9); },
		"FATAL: thread_metadata_populate: json_object_dotset_string failed\n"},
	Refusal{"freeBeforeInit", [] { lumo_proc_init(1, "host", 5); lumo_thread_free(); },
		"FATAL: lumo_thread_free: thread not initialized\n"},
	Refusal{"freeTwice", [] { ended(); lumo_thread_free(); },
		"FATAL: lumo_thread_free: thread already finished\n"},
	Refusal{"emitBeforeInit", [] { lumo_proc_init(1, "host", 5); emit(); },
		"FATAL: lumo_ev_add: thread is not initialized\n"},
	Refusal{"emitWithoutProcess", [] { emit(); },
		"FATAL: lumo_ev_add: thread is not initialized\n"},
	Refusal{"emitAfterFree", [] { ended(); emit(); },
		"FATAL: lumo_ev_add: thread is not initialized\n"},
	Refusal{"emitJumboRecord", [] {
			ready();
			lumo_ev ev = makeEvent("TJ.", 1);
			// Flags and size are filled in by hand to imitate a jumbo record. The ordinary emit
			// call must refuse it and leave such events to lumo_ev_jumbo_emit.
			ev.header.flags = 0x13;
			ev.payload.jumbo.size = 1000;
			lumo_ev_emit(&ev);
		},
		"FATAL: lumo_ev_add: event is marked as jumbo\n"},
	Refusal{"jumboBeforeInit", [] { lumo_ev ev = makeEvent("TJ.", 1); lumo_ev_jumbo_emit(&ev, nullptr, 0); },
		"FATAL: lumo_ev_add_jumbo: thread is not initialized\n"},
	Refusal{"jumboWithPayload", [] {
			ready();
			// The four payload bytes are the only reason for the refusal: a null pointer with size
			// 0 is otherwise accepted.
			lumo_ev ev = makeEvent("TJ.", 1, {bytesOf<int32_t>(1)});
			lumo_ev_jumbo_emit(&ev, nullptr, 0);
		},
		"FATAL: lumo_ev_add_jumbo: the event payload must be empty\n"},
	Refusal{"jumboTooLarge", [] {
			ready();
			// Static storage keeps the buffer off the stack and lets the lambda use it without a
			// capture.
			static uint8_t data[LUMO_MAX_EV_BUF];
			lumo_ev ev = makeEvent("TJ.", 1);
			// The data is 16 bytes smaller than LUMO_MAX_EV_BUF and is still too large. The next
			// case passes 0xffffffff, a size at which a 32-bit sum would wrap: adding 16 would
			// give 15 and look small.
			lumo_ev_jumbo_emit(&ev, data, LUMO_MAX_EV_BUF - 16);
		},
		"FATAL: lumo_ev_add_jumbo: event too large\n"},
	Refusal{"jumboHugeSize", [] { ready(); lumo_ev ev = makeEvent("TJ.", 1); lumo_ev_jumbo_emit(&ev, nullptr, 0xffffffffu); },
		"FATAL: lumo_ev_add_jumbo: event too large\n"},
	Refusal{"flushBeforeInit", [] { lumo_proc_init(1, "host", 5); lumo_flush(); },
		"FATAL: lumo_flush: thread is not initialized\n"},
	Refusal{"flushAfterProcFini", [] { ready(); lumo_proc_fini(); lumo_flush(); },
		"FATAL: lumo_flush: process not ready\n"},
	Refusal{"cpuNegativeIndex", [] { ready(); lumo_add_cpu(-1, 0); },
		"FATAL: lumo_add_cpu: cannot use negative index -1\n"},
	Refusal{"cpuNegativeId", [] { ready(); lumo_add_cpu(0, -2); },
		"FATAL: lumo_add_cpu: cannot use negative CPU id -2\n"},
	Refusal{"cpuBeforeProcess", [] { lumo_add_cpu(0, 0); },
		"FATAL: lumo_add_cpu: process not ready\n"},
	Refusal{"cpuBeforeThread", [] { lumo_proc_init(1, "host", 5); lumo_add_cpu(0, 0); },
		"FATAL: lumo_add_cpu: thread not yet initialized\n"},
	Refusal{"rankBeforeProcess", [] { lumo_proc_set_rank(0, 1); },
		"FATAL: lumo_proc_set_rank: process not ready\n"},
	Refusal{"rankBeforeThread", [] { lumo_proc_init(1, "host", 5); lumo_proc_set_rank(0, 1); },
		"FATAL: lumo_proc_set_rank: thread not yet initialized\n"}),
	[](const auto &info) { return std::string(info.param.name); });

TEST(LumoLifecycle, SecondThreadInitOnlyWarns)
{
	TempDir dir;
	ChildResult result = runInChild([] {
		ready();
		// Another id on the same thread is ignored with a warning, so the flush and free below
		// still act on thread 9.
		lumo_thread_init(10);
		EXPECT_TRUE(lumo_thread_isready());
		lumo_flush();
		lumo_thread_free();
		EXPECT_FALSE(lumo_thread_isready());
		lumo_proc_fini();
	}, dir.path(), {{"LUMO_TRACEDIR", "trace"}});
	expectClean(result);
	EXPECT_EQ(result.err, "WARN: thread 10 already initialized, ignored\n");
	// Nothing changed: the stream is still the first one's.
	EXPECT_TRUE(std::filesystem::exists(dir / threadDir + "/stream.obs"));
	// The ignored call must not leave a directory for thread 10 behind either.
	EXPECT_FALSE(std::filesystem::exists(dir / threadPath("trace", "host", 5, 10)));
}

TEST(LumoLifecycle, ThreadIsReadyOnlyBetweenInitAndFree)
{
	TempDir dir;
	expectClean(runInChild([] {
		EXPECT_FALSE(lumo_thread_isready());
		lumo_proc_init(1, "host", 5);
		// An initialised process is not enough; the flag belongs to the thread.
		EXPECT_FALSE(lumo_thread_isready());
		lumo_thread_init(9);
		EXPECT_TRUE(lumo_thread_isready());
		lumo_thread_free();
		EXPECT_FALSE(lumo_thread_isready());
		lumo_proc_fini();
	}, dir.path(), {{"LUMO_TRACEDIR", "trace"}}));
}

TEST(LumoLifecycle, VersionAndClock)
{
	const char *version = nullptr;
	const char *commit = nullptr;
	// Needs no initialised process, so it can be called in the test process itself.
	lumo_version_get(&version, &commit);
	EXPECT_STREQ(version, "1.13.0");
	EXPECT_STREQ(commit, "unknown");

	// The process clock is the monotonic one, in nanoseconds.
	struct timespec before;
	clock_gettime(CLOCK_MONOTONIC, &before);
	uint64_t now = lumo_clock_now();
	struct timespec after;
	clock_gettime(CLOCK_MONOTONIC, &after);
	// The library's reading must lie between the two taken here, with equality allowed because
	// readings can coincide. The cast makes the sum 64 bits wide: 5 s is 5000000000 ns, already
	// more than 32 bits hold.
	EXPECT_GE(now, (uint64_t) before.tv_sec * 1000000000u + (uint64_t) before.tv_nsec);
	EXPECT_LE(now, (uint64_t) after.tv_sec * 1000000000u + (uint64_t) after.tv_nsec);
}

} // namespace
