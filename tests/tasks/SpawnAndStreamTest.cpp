#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "tasks/SpawnFunction.hpp"
#include "tasks/StreamManager.hpp"

using namespace RuntimeTest;

namespace {
	// The runtime, with real workers, for the length of each test; the
	// stream manager goes down before the workers, as at shutdown.
	class SpawnTest : public ::testing::Test {
	protected:
		void SetUp() override
		{
			start();
			StreamManager::initialize();
		}

		void TearDown() override
		{
			StreamManager::shutdown();
			ASSERT_TRUE(waitFor([]() { return SpawnFunction::_pendingSpawnedFunctions.load() == 0; }));
			stop();
		}
	};

	struct Counted {
		std::atomic<int> runs{0};
		std::atomic<int> callbacks{0};
		std::atomic<int> childrenDone{0};
		int childrenAtCallback = -1;
		int runsAtCallback = -1;
	};

	void countRun(void *arg)
	{
		((Counted *) arg)->runs.fetch_add(1);
	}

	void countCallback(void *arg)
	{
		Counted *counted = (Counted *) arg;
		counted->runsAtCallback = counted->runs.load();
		counted->childrenAtCallback = counted->childrenDone.load();
		counted->callbacks.fetch_add(1);
	}

	//! Creates slow child tasks through the ordinary task interface.
	void runWithChildren(void *arg)
	{
		Counted *counted = (Counted *) arg;
		static TaskType type;
		for (int c = 0; c < 4; c++) {
			spawn(type, [counted]() {
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
				counted->childrenDone.fetch_add(1);
			});
		}
		counted->runs.fetch_add(1);
	}

	void otherFunction(void *)
	{
	}
}

// Functions spawned from threads the runtime did not create each run once
// and call their completion callback once, after the function.
TEST_F(SpawnTest, SpawnedFunctionsFromExternalThreads)
{
	constexpr int threads = 4;
	constexpr int perThread = 200;
	std::vector<Counted> counted(threads * perThread);
	std::vector<std::thread> spawners;
	for (int t = 0; t < threads; t++) {
		spawners.emplace_back([&, t]() {
			for (int i = 0; i < perThread; i++)
				kordo_spawn_function(countRun, &counted[t * perThread + i], countCallback, &counted[t * perThread + i], "external");
		});
	}
	for (std::thread &spawner : spawners)
		spawner.join();
	ASSERT_TRUE(waitFor([&]() { return SpawnFunction::_pendingSpawnedFunctions.load() == 0; }));
	for (size_t i = 0; i < counted.size(); i++) {
		ASSERT_EQ(counted[i].runs.load(), 1) << i;
		ASSERT_EQ(counted[i].callbacks.load(), 1) << i;
		ASSERT_EQ(counted[i].runsAtCallback, 1) << i;
	}
}

// The completion callback waits for the tasks the function created; a null
// callback is fine.
TEST_F(SpawnTest, CompletionCallbackAfterChildren)
{
	Counted counted;
	kordo_spawn_function(runWithChildren, &counted, countCallback, &counted, nullptr);
	Counted silent;
	kordo_spawn_function(runWithChildren, &silent, nullptr, nullptr, nullptr);
	ASSERT_TRUE(waitFor([&]() { return SpawnFunction::_pendingSpawnedFunctions.load() == 0; }));
	EXPECT_EQ(counted.callbacks.load(), 1);
	EXPECT_EQ(counted.childrenAtCallback, 4);
	EXPECT_EQ(silent.runs.load(), 1);
	EXPECT_EQ(silent.callbacks.load(), 0);
}

// One task type per (function, label): a null label is the empty one.
TEST_F(SpawnTest, TaskTypesPerFunctionAndLabel)
{
	struct Case {
		SpawnFunction::function_t function;
		const char *label;
		size_t newTypes;
	};
	const Case cases[] = {
		{otherFunction, "first", 1},
		{otherFunction, "first", 0},
		{otherFunction, "second", 1},
		{otherFunction, nullptr, 1},
		{otherFunction, "", 0},
		{countRun, "first", 1},
	};
	Counted unused;
	for (const Case &c : cases) {
		size_t before = SpawnFunction::getNumSpawnedTaskTypes();
		kordo_spawn_function(c.function, &unused, nullptr, nullptr, c.label);
		EXPECT_EQ(SpawnFunction::getNumSpawnedTaskTypes() - before, c.newTypes)
			<< (c.label ? c.label : "(null)");
	}
	ASSERT_TRUE(waitFor([]() { return SpawnFunction::_pendingSpawnedFunctions.load() == 0; }));
}

namespace {
	// Records the order in which a stream's functions run and whether two
	// of them ever overlap.
	struct StreamRecord {
		std::atomic<int> running{0};
		std::atomic<bool> overlap{false};
		std::vector<int> order;
	};

	struct StreamStep {
		StreamRecord *record;
		int index;
	};

	void recordStep(void *arg)
	{
		StreamStep *step = (StreamStep *) arg;
		if (step->record->running.fetch_add(1) != 0)
			step->record->overlap.store(true);
		step->record->order.push_back(step->index);
		if (step->index % 8 == 0)
			std::this_thread::yield();
		step->record->running.fetch_sub(1);
	}
}

// Functions of one stream run in queue order, one at a time; several
// streams, fed from several threads, each keep their order; synchronising
// a stream sees all of its functions done.
TEST_F(SpawnTest, StreamFunctionsRunInOrder)
{
	constexpr int streams = 4;
	constexpr int steps = 500;
	std::vector<StreamRecord> records(streams);
	std::vector<std::vector<StreamStep>> stepArgs(streams, std::vector<StreamStep>(steps));
	std::vector<std::thread> feeders;
	for (int s = 0; s < streams; s++) {
		feeders.emplace_back([&, s]() {
			for (int i = 0; i < steps; i++) {
				stepArgs[s][i] = {&records[s], i};
				kordo_stream_spawn_function(recordStep, &stepArgs[s][i], nullptr, nullptr, "step", 100 + s);
			}
			kordo_stream_synchronize(100 + s);
			// Synchronised: every function ran.
			EXPECT_EQ(records[s].order.size(), (size_t) steps);
		});
	}
	for (std::thread &feeder : feeders)
		feeder.join();

	std::vector<int> expected;
	for (int i = 0; i < steps; i++)
		expected.push_back(i);
	for (int s = 0; s < streams; s++) {
		EXPECT_FALSE(records[s].overlap.load()) << "stream " << s;
		EXPECT_EQ(records[s].order, expected) << "stream " << s;
	}
}

// The first use of a stream id from many threads at once creates one
// executor, and every function queued meanwhile runs, in each thread's order.
TEST_F(SpawnTest, ConcurrentFirstUseCreatesOneExecutor)
{
	constexpr int threads = 8;
	constexpr int perThread = 50;
	const size_t streamsBefore = StreamManager::getNumStreams();
	std::vector<StreamRecord> records(threads);
	std::vector<std::vector<StreamStep>> stepArgs(threads, std::vector<StreamStep>(perThread));
	std::atomic<bool> go(false);
	std::vector<std::thread> feeders;
	for (int t = 0; t < threads; t++) {
		feeders.emplace_back([&, t]() {
			while (!go.load())
				std::this_thread::yield();
			for (int i = 0; i < perThread; i++) {
				stepArgs[t][i] = {&records[t], i};
				kordo_stream_spawn_function(recordStep, &stepArgs[t][i], nullptr, nullptr, nullptr, 7);
			}
		});
	}
	go.store(true);
	for (std::thread &feeder : feeders)
		feeder.join();
	kordo_stream_synchronize(7);
	EXPECT_EQ(StreamManager::getNumStreams() - streamsBefore, 1u);
	EXPECT_EQ(StreamManager::_activeStreamExecutors.load(), 1u);
	std::vector<int> expected;
	for (int i = 0; i < perThread; i++)
		expected.push_back(i);
	for (int t = 0; t < threads; t++)
		EXPECT_EQ(records[t].order, expected) << "thread " << t;
}

namespace {
	struct StreamCallbackState {
		std::atomic<int> childrenDone{0};
		std::atomic<int> callbacks{0};
		int childrenAtCallback = -1;
	};

	void streamWithChildren(void *arg)
	{
		StreamCallbackState *state = (StreamCallbackState *) arg;
		static TaskType type;
		for (int c = 0; c < 3; c++) {
			spawn(type, [state]() {
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
				state->childrenDone.fetch_add(1);
			});
		}
	}

	void streamCallback(void *arg)
	{
		StreamCallbackState *state = (StreamCallbackState *) arg;
		state->childrenAtCallback = state->childrenDone.load();
		state->callbacks.fetch_add(1);
	}
}

// A stream function's callback runs once, after the tasks it created; the
// stream's synchronisation waits for them too.  Without a callback the
// children are waited for only by synchronisation.
TEST_F(SpawnTest, StreamCallbackAndSynchronisationWaitForChildren)
{
	StreamCallbackState withCallback;
	StreamCallbackState without;
	kordo_stream_spawn_function(streamWithChildren, &withCallback, streamCallback, &withCallback, "cb", 3);
	kordo_stream_spawn_function(streamWithChildren, &without, nullptr, nullptr, "no-cb", 3);
	kordo_stream_synchronize(3);
	EXPECT_EQ(without.childrenDone.load(), 3);
	EXPECT_EQ(without.callbacks.load(), 0);
	EXPECT_EQ(withCallback.childrenDone.load(), 3);
	ASSERT_TRUE(waitFor([&]() { return withCallback.callbacks.load() == 1; }));
	EXPECT_EQ(withCallback.childrenAtCallback, 3);
}

// Synchronising every stream, from a worker's task too; with no stream it
// returns at once, and a stream never used is created by synchronising it.
TEST_F(SpawnTest, SynchronizeAllAndUnusedStreams)
{
	kordo_stream_synchronize_all();
	EXPECT_EQ(StreamManager::getNumStreams(), 0u);

	kordo_stream_synchronize(42);
	EXPECT_EQ(StreamManager::getNumStreams(), 1u);

	constexpr int streams = 5;
	std::vector<StreamRecord> records(streams);
	std::vector<std::vector<StreamStep>> stepArgs(streams, std::vector<StreamStep>(20));
	for (int s = 0; s < streams; s++) {
		for (int i = 0; i < 20; i++) {
			stepArgs[s][i] = {&records[s], i};
			kordo_stream_spawn_function(recordStep, &stepArgs[s][i], nullptr, nullptr, nullptr, (size_t) s);
		}
	}
	kordo_stream_synchronize_all();
	for (int s = 0; s < streams; s++)
		EXPECT_EQ(records[s].order.size(), 20u) << "stream " << s;

	// Again from inside a task.
	std::atomic<bool> done(false);
	static TaskType type;
	spawn(type, [&]() {
		kordo_stream_spawn_function(recordStep, &stepArgs[0][0], nullptr, nullptr, nullptr, 0);
		kordo_stream_synchronize_all();
		done.store(true);
	});
	ASSERT_TRUE(waitFor([&]() { return done.load(); }));
	EXPECT_EQ(records[0].order.size(), 21u);
}

namespace {
	void slowStep(void *arg)
	{
		std::this_thread::sleep_for(std::chrono::microseconds(300));
		((std::atomic<int> *) arg)->fetch_add(1);
	}
}

// Shutdown wakes executors blocked on an empty queue, and functions still
// queued when it comes run before their executor ends.
TEST_F(SpawnTest, ShutdownDrainsQueuedFunctions)
{
	kordo_stream_synchronize(1);
	std::atomic<int> ran(0);
	constexpr int queued = 100;
	for (int i = 0; i < queued; i++)
		kordo_stream_spawn_function(slowStep, &ran, nullptr, nullptr, nullptr, 2);
	StreamManager::shutdown();
	EXPECT_EQ(ran.load(), queued);
	EXPECT_EQ(StreamManager::_activeStreamExecutors.load(), 0u);
}

// Streams work before the manager is initialised: the first call brings it
// up.
TEST_F(SpawnTest, StreamsBeforeInitialization)
{
	StreamManager::shutdown();
	std::atomic<int> ran(0);
	kordo_stream_spawn_function(slowStep, &ran, nullptr, nullptr, nullptr, 9);
	kordo_stream_synchronize(9);
	EXPECT_EQ(ran.load(), 1);
	StreamManager::initialize();
	EXPECT_EQ(StreamManager::getNumStreams(), 1u);
}

namespace {
	// The end of the process's shutdown: the synthesised task types'
	// implementation records go.
	class SpawnFunctionShutdown : public ::testing::Environment {
	public:
		void TearDown() override
		{
			SpawnFunction::shutdown();
		}
	};

	[[maybe_unused]] ::testing::Environment *const spawnFunctionShutdown =
		::testing::AddGlobalTestEnvironment(new SpawnFunctionShutdown());
}
