// The recording back-end that other tests use to check which hooks the
// runtime calls: each hook must record its own name and the arguments that
// matter, on the calling thread's list only, and produce identifiers that
// tell objects apart.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <InstrumentRecording.hpp>

#include "instrument/EveryHook.hpp"

using namespace Instrument;
using Recording::Event;

namespace {
	class RecordingInstrumentTest : public ::testing::Test {
	protected:
		void SetUp() override
		{
			Recording::clear();
		}
	};

	std::vector<std::string> names(std::vector<Event> const &events)
	{
		std::vector<std::string> result;
		for (Event const &event : events)
			result.push_back(event.name);
		return result;
	}

	std::vector<std::string> expectedNames()
	{
		std::vector<std::string> result;
		for (EveryHook::Call const &call : EveryHook::table())
			result.push_back(call.name);
		return result;
	}
}

TEST_F(RecordingInstrumentTest, EveryHookRecordsItsNameAndArguments)
{
	for (EveryHook::Call const &call : EveryHook::table()) {
		SCOPED_TRACE(call.name);
		Recording::clear();
		call.call();
		std::vector<Event> const &events = Recording::events();
		ASSERT_EQ(events.size(), 1u);
		EXPECT_EQ(events[0].name, call.name);
		if (call.arguments != nullptr) {
			EXPECT_EQ(events[0].arguments, call.arguments);
		}
	}
}

TEST_F(RecordingInstrumentTest, ClearForgetsOnlyWhatWasRecorded)
{
	workerProgressing();
	workerResting();
	EXPECT_EQ(names(Recording::events()), (std::vector<std::string>{"workerProgressing", "workerResting"}));
	Recording::clear();
	EXPECT_TRUE(Recording::events().empty());
	workerAbsorbing();
	EXPECT_EQ(names(Recording::events()), (std::vector<std::string>{"workerAbsorbing"}));
}

// Two threads record the whole table at the same time; each must find
// exactly its own calls, in its own order, and the main thread none.
TEST_F(RecordingInstrumentTest, ListsArePerThread)
{
	std::vector<std::string> const expected = expectedNames();
	std::atomic<int> arrived{0};
	std::vector<std::string> seen[2];

	auto run = [&](int which) {
		// Both threads run the table concurrently so that a shared list
		// would interleave; the counter only lines up their start.
		arrived.fetch_add(1, std::memory_order_relaxed);
		while (arrived.load(std::memory_order_relaxed) < 2)
			std::this_thread::yield();
		for (int round = 0; round < 20; ++round) {
			Recording::clear();
			for (EveryHook::Call const &call : EveryHook::table())
				call.call();
		}
		seen[which] = names(Recording::events());
	};

	std::thread first(run, 0);
	std::thread second(run, 1);
	first.join();
	second.join();

	EXPECT_EQ(seen[0], expected);
	EXPECT_EQ(seen[1], expected);
	EXPECT_TRUE(Recording::events().empty());
}

TEST_F(RecordingInstrumentTest, ProducedIdentifiersPairCalls)
{
	InstrumentationContext const context;

	task_id_t first = enterCreateTask(nullptr, nullptr, 0, false, context);
	task_id_t second = enterCreateTask(nullptr, nullptr, 0, false, context);
	EXPECT_FALSE(first == task_id_t());
	EXPECT_FALSE(first == second);
	taskIsReady(second, context);
	std::vector<Event> const &events = Recording::events();
	ASSERT_EQ(events.size(), 3u);
	// The produced identifier is printed last, so a test can pair the
	// creation with later hooks about the same task.
	std::string const secondText = testing::PrintToString(second);
	EXPECT_EQ(events[1].arguments.substr(events[1].arguments.size() - secondText.size()), secondText);
	EXPECT_EQ(events[2].arguments, secondText);

	data_access_id_t access = createdDataAccess(
		nullptr, WRITE_ACCESS_TYPE, false, EveryHook::region(), false, false, false,
		regular_access_type, first, context);
	EXPECT_TRUE(access != data_access_id_t());
	data_access_id_t fragment = fragmentedDataAccess(access, EveryHook::region(), context);
	EXPECT_TRUE(fragment != access);
	EXPECT_TRUE(createdDataSubaccessFragment(access, context) != fragment);

	EXPECT_TRUE(createdCPU(5, 0) == compute_place_id_t(5));
	EXPECT_FALSE(createdCPU(0, 0) == compute_place_id_t());
}

TEST_F(RecordingInstrumentTest, OutputIdentifiersOfThreads)
{
	thread_id_t worker;
	enterThreadCreation(worker, compute_place_id_t(0));
	EXPECT_FALSE(worker == thread_id_t());

	external_thread_id_t precreated;
	precreatedExternalThread(precreated);
	EXPECT_FALSE(precreated == external_thread_id_t());

	// Announcing a precreated thread keeps its identifier and joins the
	// name's parts.
	external_thread_id_t announced = precreated;
	createdExternalThread(announced, "leader", "-", 2);
	EXPECT_TRUE(announced == precreated);
	EXPECT_EQ(Recording::events().back().arguments, testing::PrintToString(precreated) + ", leader-2");

	external_thread_id_t fresh;
	createdExternalThread(fresh, "main-thread");
	EXPECT_FALSE(fresh == external_thread_id_t());
	EXPECT_FALSE(fresh == precreated);
}

TEST_F(RecordingInstrumentTest, ContextsNestAndAreRecorded)
{
	task_id_t const task(3);
	compute_place_id_t const cpu(1);
	thread_id_t const thread(2);

	EXPECT_TRUE(ThreadInstrumentationContext::getCurrent().empty());
	{
		ThreadInstrumentationContext outer(task_id_t(), cpu, thread);
		{
			ThreadInstrumentationContext inner(task);
			InstrumentationContext const current = ThreadInstrumentationContext::getCurrent();
			EXPECT_TRUE(current._taskId == task);
			EXPECT_TRUE(current._computePlaceId == cpu);
			EXPECT_TRUE(current._threadId == thread);

			taskIsReady(task, current);
			ASSERT_EQ(Recording::events().size(), 1u);
			EXPECT_TRUE(Recording::events()[0].hasContext);
			EXPECT_TRUE(Recording::events()[0].context._taskId == task);

			ThreadInstrumentationContext::updateComputePlace(compute_place_id_t(4));
			EXPECT_TRUE(ThreadInstrumentationContext::getCurrent()._computePlaceId == compute_place_id_t(4));
			EXPECT_TRUE(ThreadInstrumentationContext::getCurrent()._taskId == task);
		}
		// The inner scope's task is gone; its compute-place update went
		// with the context it changed.
		InstrumentationContext const restored = ThreadInstrumentationContext::getCurrent();
		EXPECT_TRUE(restored._taskId == task_id_t());
		EXPECT_TRUE(restored._computePlaceId == cpu);
		EXPECT_TRUE(restored._threadId == thread);

		// Other threads do not see this thread's context.
		bool otherEmpty = false;
		std::thread other([&] { otherEmpty = ThreadInstrumentationContext::getCurrent().empty(); });
		other.join();
		EXPECT_TRUE(otherEmpty);
	}
	EXPECT_TRUE(ThreadInstrumentationContext::getCurrent().empty());

	workerProgressing();
	EXPECT_FALSE(Recording::events().back().hasContext);
}
