// Races of the trace back-end, in fresh child processes (a process traces
// once): the declaration of a type by the first tasks of several threads,
// and threads that start and end their streams while the process ends.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <InstrumentAddTask.hpp>
#include <InstrumentMainThread.hpp>

#include "instrument/lumo/TraceChecker.hpp"
#include "lumo/support/Child.hpp"
#include "lumo/support/TempDir.hpp"
#include "support/config/ProbeRunner.hpp"
#include "tasks/TaskInfoManager.hpp"

using namespace Instrument;

namespace {
#ifdef KORDO_TESTS_EMULATED
	constexpr int rounds = 10;
#else
	constexpr int rounds = 200;
#endif
	constexpr int threads = 8;

	//! Releases the threads of each round together: the round's last
	//! arrival starts the next round.
	class StartLine {
		std::atomic<int> _arrived{0};
		std::atomic<int> _round{0};
		int const _expected;

	public:
		explicit StartLine(int expected) :
			_expected(expected)
		{
		}

		void arriveAndWait()
		{
			const int round = _round.load(std::memory_order_seq_cst);
			if (_arrived.fetch_add(1, std::memory_order_seq_cst) + 1 == _expected) {
				_arrived.store(0, std::memory_order_seq_cst);
				_round.store(round + 1, std::memory_order_seq_cst);
				return;
			}
			while (_round.load(std::memory_order_seq_cst) == round)
				std::this_thread::yield();
		}
	};
}

// Regression for the race on a type's declaration at its first task:
// threads A and B create the first task of a type registered after
// pre-initialisation at once.  Both read the type id 0; without the
// compare-and-swap, both declared the type (two "6Yc", two ids for one
// type); and B, reading the id A had just stored, wrote its "6Tc" before
// A's "6Yc" was in A's stream, a task of a type not yet declared.  One
// thread claims the type, declares it and only then publishes the id; the
// others wait for the id.  The threads here are the program's own, so the
// first event of each also gives it its stream.
TEST(LumoRaces, FirstTasksOfATypeRaceToDeclareIt)
{
	TempDir dir;
	ChildResult child = runInChild([] {
		mainThreadBegin();
		std::vector<kordo_task_implementation_info_t> implementations(rounds);
		std::vector<kordo_task_info_t> types(rounds);
		for (int round = 0; round < rounds; round++) {
			implementations[round] = kordo_task_implementation_info_t();
			implementations[round].task_type_label = "raced";
			implementations[round].declaration_source = "LumoRaceTest.cpp";
			types[round] = kordo_task_info_t();
			types[round].implementation_count = 1;
			types[round].implementations = &implementations[round];
			TaskInfoManager::registerTaskInfo(&types[round]);
		}
		std::vector<std::thread> racers;
		StartLine start(threads);
		for (int t = 0; t < threads; t++) {
			racers.emplace_back([&] {
				for (int round = 0; round < rounds; round++) {
					start.arriveAndWait();
					enterCreateTask(&types[round], nullptr, 0, false, InstrumentationContext());
				}
			});
		}
		for (std::thread &racer : racers)
			racer.join();
		mainThreadEnd();
	}, "", {{"LUMO_TRACEDIR", dir / "trace"}});
	ASSERT_TRUE(child.exited && child.exitCode == 0) << child.err;

	// The checker finds a type declared twice, and a "6Tc" before the
	// "6Yc" of its type.  The creations leave "6C[" open on purpose.
	TraceCheck::Options options;
	options.wholeRun = false;
	TraceCheck::Result trace = TraceCheck::check(dir / "trace", options);
	for (std::string const &problem : trace.problems) {
		if (problem.find("\"6C[\" left open") == std::string::npos)
			ADD_FAILURE() << problem;
	}
	auto counts = trace.counts();
	EXPECT_EQ(counts["6Yc"], (size_t) rounds);
	EXPECT_EQ(counts["6Tc"], (size_t) (rounds * threads));
}

// Regression for threads that start or end a stream while the process
// ends: thread T (a program's own thread at its first event, or at its exit)
// finds the process traced; the main thread then ends the process
// (lumo_proc_fini); T's lumo_thread_init or lumo_flush then stopped the
// process with "process not ready".  A thread now counts itself before it
// looks, and mainThreadEnd waits for the counted ones.
TEST(LumoRaces, ThreadStreamsStartAndEndWhileTheProcessEnds)
{
	for (int attempt = 0; attempt < rounds / 40 + 1; attempt++) {
		TempDir dir;
		ChildResult child = runInChild([] {
			mainThreadBegin();
			std::atomic<bool> stop(false);
			std::vector<std::thread> churn;
			for (int t = 0; t < threads; t++) {
				churn.emplace_back([&] {
					while (!stop.load(std::memory_order_relaxed)) {
						// A short-lived thread of the program's: one event
						// gives it a stream, its exit ends it.
						std::thread([] {
							enterSpawnFunction(false);
							exitSpawnFunction(false);
						}).join();
					}
				});
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			mainThreadEnd();
			stop.store(true, std::memory_order_relaxed);
			for (std::thread &thread : churn)
				thread.join();
		}, "", {{"LUMO_TRACEDIR", dir / "trace"}});
		ASSERT_TRUE(child.exited && child.exitCode == 0) << child.err;
		// Whatever was written reads back.
		std::vector<trace::Stream> streams = trace::readTrace(dir / "trace");
		EXPECT_GE(streams.size(), 1u);
	}
}
