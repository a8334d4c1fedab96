// The trace checker finds each broken promise in a small trace written with
// liblumo by hand, and accepts the trace without it: a checker that let
// these through would pass every traced run.

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumo.h>

#include "instrument/lumo/TraceChecker.hpp"
#include "lumo/support/Child.hpp"
#include "lumo/support/TempDir.hpp"

namespace {
	typedef std::vector<uint8_t> bytes_t;

	// Lowest byte first: le(7, 8) is 7 followed by seven zero bytes. Bits of the value beyond the
	// width are dropped.
	bytes_t le(uint64_t value, size_t width)
	{
		bytes_t bytes;
		for (size_t i = 0; i < width; i++)
			bytes.push_back((uint8_t) (value >> (8 * i)));
		return bytes;
	}

	bytes_t operator+(bytes_t a, bytes_t const &b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	// The jumbo flag is last and has a default, so plain events can be written as three values in
	// braces.
	struct Ev {
		std::string mcv;
		uint64_t clock;
		bytes_t payload;
		bool jumbo = false;
	};

	// Filled by position in validTrace, so the order of the fields matters. In cpus the position
	// is the index and the value the system id: {3, 5} makes CPU 0 system CPU 3.
	struct StreamSpec {
		int tid;
		std::vector<Ev> events;
		bool requireKordo = true;
		bool finish = true;
		std::vector<int> cpus;
	};

	typedef std::vector<StreamSpec> TraceSpec;

	bytes_t const minusOne = le((uint32_t) -1, 4);

	//! Main thread 100 and a created thread 101 that runs task 1 of type
	//! 1: a trace that keeps every promise.
	TraceSpec validTrace()
	{
		bytes_t label = {'t', '\0'};
		// Tag 7 links the "OHC" of thread 100 to the "OHx" of thread 101, and type 1 is declared
		// at clock 12, before its task at 13. The fault cases insert events at fixed positions in
		// these lists, so adding or moving an event here changes what they break.
		return {
			{100, {
				{"OHx", 10, minusOne + minusOne + le(0, 8)},
				{"6Hm", 11, {}},
				{"6Yc", 12, le(1, 4) + label, true},
				{"6Tc", 13, le(1, 4) + le(1, 4)},
				{"OHC", 14, minusOne + le(7, 8)},
				{"6HM", 40, {}},
				{"OHe", 41, {}},
			}, true, true, {3, 5}},
			{101, {
				{"OHx", 20, minusOne + le(100, 4) + le(7, 8)},
				{"6t[", 21, {}},
				{"6Tx", 22, le(1, 4)},
				{"6Te", 23, le(1, 4)},
				{"6t]", 24, {}},
				{"OHe", 25, {}},
			}, true, true, {}},
		};
	}

	// Must run on a thread that has not streamed before. Clocks come from the spec, not from real
	// time, so the order of events between threads is under the test's control.
	void writeStream(StreamSpec const &spec)
	{
		lumo_thread_init(spec.tid);
		if (spec.requireKordo)
			lumo_thread_require("kordo", "1.1.0");
		for (size_t i = 0; i < spec.cpus.size(); i++)
			lumo_add_cpu((int) i, spec.cpus[i]);
		for (Ev const &ev : spec.events) {
			lumo_ev event;
			memset(&event, 0, sizeof(event));
			lumo_ev_set_mcv(&event, ev.mcv.c_str());
			lumo_ev_set_clock(&event, ev.clock);
			if (ev.jumbo) {
				lumo_ev_jumbo_emit(&event, ev.payload.data(), (uint32_t) ev.payload.size());
				continue;
			}
			// Takes 8 bytes while that many are left, then 4: the 12 bytes of an "OHC" go in as 8
			// and 4. The payload's size must be a multiple of 4, or the last step would read past
			// its end.
			for (size_t at = 0; at < ev.payload.size();) {
				// Fields of 4 or 8 bytes, as the runtime adds them.
				int size = (ev.payload.size() - at >= 8) ? 8 : 4;
				lumo_payload_add(&event, &ev.payload[at], size);
				at += (size_t) size;
			}
			lumo_ev_emit(&event);
		}
		lumo_flush();
		// Leaving this out is how the "ThreadNotFinished" case gets its fault.
		if (spec.finish)
			lumo_thread_free();
	}

	TraceCheck::Result checkWritten(TraceSpec const &spec)
	{
		TempDir dir;
		// The process-wide setup and teardown happen in a child, so each trace gets a process of
		// its own. Joining each thread at once writes the streams one after another.
		ChildResult child = runInChild([&] {
			lumo_proc_init(1, "checker", (int) getpid());
			// Each stream from a thread of its own: a thread streams once.
			for (StreamSpec const &stream : spec)
				std::thread([&] { writeStream(stream); }).join();
			lumo_proc_fini();
		}, "", {{"LUMO_TRACEDIR", dir / "trace"}});
		// An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
		// value.
		EXPECT_TRUE(child.exited && child.exitCode == 0) << child.err;
		// The level stays at its default of 2, which is what makes a "6Ma", of level 3, a fault.
		TraceCheck::Options options;
		options.expectedCpus = {3, 5};
		return TraceCheck::check(dir / "trace", options);
	}

	struct FaultCase {
		char const *name;
		std::function<void(TraceSpec &)> breakIt;
		char const *problem;
	};

	// GoogleTest finds this by its name and argument type, and prints the case's name instead of
	// the object's bytes.
	void PrintTo(FaultCase const &fault, std::ostream *os)
	{
		*os << fault.name;
	}

	// Returns the first match by reference so that a case can change it in place. A code that is
	// absent throws, so a mistyped case cannot go on with an unchanged trace.
	Ev &event(TraceSpec &spec, size_t stream, std::string const &mcv)
	{
		for (Ev &ev : spec[stream].events) {
			if (ev.mcv == mcv)
				return ev;
		}
		throw std::runtime_error("no " + mcv);
	}

	// Removes the first match only and returns at once, as the erase invalidates the iterator. An
	// absent code leaves the trace as it was.
	void erase(TraceSpec &spec, size_t stream, std::string const &mcv)
	{
		auto &events = spec[stream].events;
		for (auto it = events.begin(); it != events.end(); ++it) {
			if (it->mcv == mcv) {
				events.erase(it);
				return;
			}
		}
	}

	class TraceCheckerFaults : public ::testing::TestWithParam<FaultCase> {
	};
}

TEST(TraceChecker, AcceptsATraceThatKeepsEveryPromise)
{
	TraceCheck::Result result = checkWritten(validTrace());
	EXPECT_TRUE(result.ok()) << result.describe();
	// Checked apart, since ok() looks at the problems alone.
	EXPECT_TRUE(result.notes.empty()) << result.describe();
	EXPECT_EQ(result.streams.size(), 2u);
}

TEST_P(TraceCheckerFaults, FindsIt)
{
	FaultCase const &fault = GetParam();
	TraceSpec spec = validTrace();
	fault.breakIt(spec);
	TraceCheck::Result result = checkWritten(spec);
	ASSERT_FALSE(result.ok());
	// One match among the problems is enough, as a fault may cause others: without its "OHx",
	// thread 101 also leaves tag 7 starting no thread.
	bool found = false;
	for (std::string const &problem : result.problems)
		found = found || problem.find(fault.problem) != std::string::npos;
	EXPECT_TRUE(found) << "expected \"" << fault.problem << "\" in\n" << result.describe();
}

INSTANTIATE_TEST_SUITE_P(Checker, TraceCheckerFaults, ::testing::Values(
	FaultCase{"TaskBeforeItsType", [](TraceSpec &s) { event(s, 0, "6Yc").clock = 30; },
		"created before the \"6Yc\" of its type"},
	FaultCase{"UndeclaredType", [](TraceSpec &s) { event(s, 0, "6Tc").payload = le(1, 4) + le(0, 4); },
		"undeclared type 0"},
	FaultCase{"TypeDeclaredTwice", [](TraceSpec &s) {
		s[1].events.insert(s[1].events.begin() + 1, {"6Yc", 20, le(1, 4) + bytes_t{'u', '\0'}, true});
	}, "type 1 declared again"},
	FaultCase{"TaskCreatedTwice", [](TraceSpec &s) {
		s[1].events.insert(s[1].events.begin() + 1, {"6Tc", 20, le(1, 4) + le(1, 4)});
	}, "task 1 created again"},
	FaultCase{"BodyRunsTwice", [](TraceSpec &s) {
		auto &events = s[1].events;
		// Positions 1 to 4 are the whole body, "6t[" to "6t]". They are copied out first because a
		// vector's insert may not take a range of that same vector.
		std::vector<Ev> body(events.begin() + 1, events.begin() + 5);
		events.insert(events.begin() + 5, body.begin(), body.end());
	}, "task 1 runs again"},
	FaultCase{"BodyOfATaskNeverCreated", [](TraceSpec &s) {
		// Start and end both change to task 2, so the body still matches itself and only the
		// creation is absent.
		event(s, 1, "6Tx").payload = le(2, 4);
		event(s, 1, "6Te").payload = le(2, 4);
	}, "task 2 runs but was never created"},
	FaultCase{"BodyWithoutItsBracket", [](TraceSpec &s) { erase(s, 1, "6t["); }, "not right after \"6t[\""},
	FaultCase{"ExitBeforeEnter", [](TraceSpec &s) {
		s[1].events.insert(s[1].events.begin() + 1, {"6WT", 20, {}});
	}, "exit without its \"6Wt\""},
	FaultCase{"PairLeftOpen", [](TraceSpec &s) {
		s[1].events.insert(s[1].events.begin() + 1, {"6Bw", 20, {}});
	}, "\"6Bw\" left open"},
	FaultCase{"StreamNotStartingWithOHx", [](TraceSpec &s) { erase(s, 1, "OHx"); },
		"does not start with \"OHx\""},
	FaultCase{"StreamNotEndingWithOHe", [](TraceSpec &s) { erase(s, 1, "OHe"); },
		"does not end with \"OHe\""},
	FaultCase{"TagOfNoThread", [](TraceSpec &s) { event(s, 0, "OHC").payload = minusOne + le(8, 8); },
		"its tag starts 0 other threads"},
	FaultCase{"TagOfTwoThreads", [](TraceSpec &s) {
		s.push_back(s[1]);
		// The copy keeps tag 7 but gets its own tid and its own task 3, created below, so that the
		// doubled tag is the one promise broken.
		s.back().tid = 102;
		event(s, 2, "6Tx").payload = le(3, 4);
		event(s, 2, "6Te").payload = le(3, 4);
		s[0].events.insert(s[0].events.begin() + 4, {"6Tc", 13, le(3, 4) + le(1, 4)});
	}, "its tag starts 2 other threads"},
	FaultCase{"PayloadOfAnotherSize", [](TraceSpec &s) { event(s, 1, "6Tx").payload = le(1, 8); },
		"6Tx: payload of 8 bytes"},
	FaultCase{"EventAboveTheLevel", [](TraceSpec &s) { s[1].events.insert(s[1].events.begin() + 1, {"6Ma", 20, {}}); },
		"a level 3 event at level 2"},
	FaultCase{"UnknownCode", [](TraceSpec &s) { s[1].events.insert(s[1].events.begin() + 1, {"6Zz", 20, {}}); },
		"unknown code"},
	FaultCase{"ThreadWithoutTheRuntimeModel", [](TraceSpec &s) { s[1].requireKordo = false; },
		"requires kordo '', not 1.1.0"},
	FaultCase{"ThreadNotFinished", [](TraceSpec &s) { s[1].finish = false; }, "not finished"},
	FaultCase{"MainThreadWithoutCPUs", [](TraceSpec &s) { s[0].cpus.clear(); }, "lists no CPUs"},
	FaultCase{"MainThreadWithOtherCPUs", [](TraceSpec &s) { s[0].cpus = {3, 6}; }, "lists the CPUs 3 6, not 3 5"},
	FaultCase{"NoMainThread", [](TraceSpec &s) { erase(s, 0, "6Hm"); erase(s, 0, "6HM"); },
		"0 main threads"}),
	[](::testing::TestParamInfo<FaultCase> const &info) { return std::string(info.param.name); });

// An "OAr" naming a thread before that thread's "OHx" is noted, not failed.
TEST(TraceChecker, NotesABindingBeforeTheThreadStarts)
{
	TraceSpec spec = validTrace();
	// Clock 15 lies before the "OHx" of thread 101 at 20. The tid is the second field, where the
	// checker reads it.
	spec[0].events.insert(spec[0].events.begin() + 5, {"OAr", 15, le(0, 4) + le(101, 4)});
	TraceCheck::Result result = checkWritten(spec);
	EXPECT_TRUE(result.ok()) << result.describe();
	ASSERT_EQ(result.notes.size(), 1u) << result.describe();
	EXPECT_NE(result.notes[0].find("binds thread 101 before its \"OHx\""), std::string::npos) << result.notes[0];
}
