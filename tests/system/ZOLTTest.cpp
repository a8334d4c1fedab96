#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "executors/threads/PlayedWorker.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/TaskTestSupport.hpp"
#include "zolt.h"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	// Frees the task types synthesised for spawned functions, as the
	// runtime's shutdown would; torn down before the runtime environment.
	class SpawnedTypesEnvironment : public ::testing::Environment {
	public:
		void TearDown() override
		{
			SpawnFunction::shutdown();
		}
	};
	::testing::Environment *const spawnedTypes = ::testing::AddGlobalTestEnvironment(new SpawnedTypesEnvironment());
}

TEST(ZOLTTest, ErrorTexts)
{
	const struct {
		int code;
		const char *text;
	} cases[] = {
		{ZOLT_SUCCESS, "Operation succeeded"},
		{ZOLT_ERR_VERSION, "Incompatible version"},
		{ZOLT_ERR_NOT_INITIALIZED, "Runtime system not initialized"},
		{ZOLT_ERR_PARAMETER, "Invalid parameter"},
		{ZOLT_ERR_OUT_OF_MEMORY, "Failed to allocate memory"},
		{ZOLT_ERR_OUTSIDE_TASK, "Must run within a task"},
		{ZOLT_ERR_UNKNOWN, "Unknown error"},
		{ZOLT_ERR_MAX, "Error code not recognized"},
		{-1, "Error code not recognized"},
		{8, "Error code not recognized"},
		{INT32_MIN, "Error code not recognized"},
		{INT32_MAX, "Error code not recognized"},
	};
	for (auto &c : cases)
		EXPECT_STREQ(zolt_error_string(c.code), c.text) << c.code;
	EXPECT_EQ(ZOLT_ERR_MAX, 7);
}

TEST(ZOLTTest, Version)
{
	const struct {
		int major, minor, result;
	} cases[] = {
		{1, 0, ZOLT_SUCCESS},
		{1, -1, ZOLT_SUCCESS},
		{1, INT32_MIN, ZOLT_SUCCESS},
		{1, 1, ZOLT_ERR_VERSION},
		{2, 0, ZOLT_ERR_VERSION},
		{0, 0, ZOLT_ERR_VERSION},
		{-1, 0, ZOLT_ERR_VERSION},
	};
	for (auto &c : cases)
		EXPECT_EQ(zolt_version_check(c.major, c.minor), c.result) << c.major << "." << c.minor;

	int major = -1, minor = -1;
	EXPECT_EQ(zolt_version_get(&major, &minor), ZOLT_SUCCESS);
	EXPECT_EQ(major, ZOLT_VERSION_MAJOR);
	EXPECT_EQ(minor, ZOLT_VERSION_MINOR);
	EXPECT_EQ(major, 1);
	EXPECT_EQ(minor, 0);
	EXPECT_EQ(zolt_version_get(nullptr, &minor), ZOLT_ERR_PARAMETER);
	EXPECT_EQ(zolt_version_get(&major, nullptr), ZOLT_ERR_PARAMETER);
	EXPECT_EQ(zolt_version_get(nullptr, nullptr), ZOLT_ERR_PARAMETER);
}

TEST(ZOLTTest, Attributes)
{
	zolt_task_attr_t attr = (zolt_task_attr_t) &attr;
	EXPECT_EQ(zolt_attr_create(&attr), ZOLT_SUCCESS);
	EXPECT_EQ(attr, nullptr);
	EXPECT_EQ(zolt_attr_create(nullptr), ZOLT_ERR_PARAMETER);
	EXPECT_EQ(zolt_attr_init(attr), ZOLT_SUCCESS);
	EXPECT_EQ(zolt_attr_init((zolt_task_attr_t) &attr), ZOLT_SUCCESS);
	EXPECT_EQ(zolt_attr_destroy(attr), ZOLT_SUCCESS);
	uint64_t size = 99;
	EXPECT_EQ(zolt_attr_size(&size), ZOLT_SUCCESS);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(zolt_attr_size(nullptr), ZOLT_ERR_PARAMETER);
}

// Outside a task the handle is null (and the call succeeds); inside, it
// is the task itself.
TEST(ZOLTTest, TaskSelf)
{
	zolt_task_handle_t handle = (zolt_task_handle_t) &handle;
	EXPECT_EQ(zolt_task_self(&handle), ZOLT_SUCCESS);
	EXPECT_EQ(handle, nullptr);
	EXPECT_EQ(zolt_task_self(nullptr), ZOLT_ERR_PARAMETER);

	// A worker without a task.
	std::thread idle([] {
		CPU cpu(0);
		PlayedWorker played(&cpu);
		played.play();
		zolt_task_handle_t self = (zolt_task_handle_t) &self;
		EXPECT_EQ(zolt_task_self(&self), ZOLT_SUCCESS);
		EXPECT_EQ(self, nullptr);
	});
	idle.join();

	TaskType type("self");
	type.info.destroy_args_block = destroyOwnedBody;
	type.registerType();
	std::atomic<bool> same(false), done(false);
	{
		Executor executor(1);
		spawn(type, [&] {
			zolt_task_handle_t self = nullptr;
			EXPECT_EQ(zolt_task_self(&self), ZOLT_SUCCESS);
			same.store(self != nullptr && (void *) self == (void *) WorkerThread::getCurrentTask());
			done.store(true);
		});
		while (!done.load())
			std::this_thread::yield();
	}
	EXPECT_TRUE(same.load());
}

// Each misuse and its code, on a thread that is no worker.  Counts that do
// not fit the task's event counter are refused, never cut to their low bits
// and reported as done.
TEST(ZOLTTest, MisuseCodesOutsideTasks)
{
	int something = 0;
	zolt_task_handle_t bogus = (zolt_task_handle_t) &something;
	uint64_t ns = 77;
	const uint64_t tooLarge[] = {(uint64_t) 1 << 31, (uint64_t) 1 << 32, ((uint64_t) 1 << 32) + 1, UINT64_MAX};
	const struct {
		const char *call;
		int result;
	} cases[] = {
		{"increase 0", zolt_task_events_increase(bogus, 0)},
		{"increase 0, null", zolt_task_events_increase(nullptr, 0)},
		{"decrease 0, null", zolt_task_events_decrease(nullptr, 0)},
		{"decrease 0, bogus", zolt_task_events_decrease(bogus, 0)},
		{"decrease 1, null", zolt_task_events_decrease(nullptr, 1)},
		{"unblock null", zolt_task_unblock(nullptr)},
		{"spawn without body", zolt_task_spawn(nullptr, nullptr, [](void *) {}, nullptr, "x", nullptr)},
		{"spawn without callback", zolt_task_spawn([](void *) {}, nullptr, nullptr, nullptr, "x", nullptr)},
		{"waitfor outside", zolt_task_waitfor_ns(5000, &ns)},
		{"waitfor outside, null", zolt_task_waitfor_ns(0, nullptr)},
		{"block outside", zolt_task_block(nullptr)},
		{"increase outside", zolt_task_events_increase(nullptr, 1)},
	};
	const int expected[] = {3, 3, 0, 0, 3, 3, 3, 3, 5, 5, 5, 5};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(cases[i].result, expected[i]) << cases[i].call;
	EXPECT_EQ(ns, 77u);
	for (uint64_t count : tooLarge) {
		EXPECT_EQ(zolt_task_events_increase(nullptr, count), ZOLT_ERR_PARAMETER) << count;
		EXPECT_EQ(zolt_task_events_decrease(bogus, count), ZOLT_ERR_PARAMETER) << count;
	}
	// A worker without a task is outside a task too.
	std::thread idle([] {
		CPU cpu(0);
		PlayedWorker played(&cpu);
		played.play();
		uint64_t actual = 1;
		EXPECT_EQ(zolt_task_waitfor_ns(1000, &actual), ZOLT_ERR_OUTSIDE_TASK);
		EXPECT_EQ(actual, 1u);
	});
	idle.join();
}

namespace {
	std::atomic<int> spawnedRuns(0), completions(0);
}

// Inside a task: a pause below a microsecond returns at once with 0, the
// largest count that fits is taken and given back, counts beyond it are
// refused, and spawned functions run and complete.
TEST(ZOLTTest, InsideTasks)
{
	static TaskType type("zolt-inside");
	type.info.destroy_args_block = destroyOwnedBody;
	type.registerType();
	std::atomic<bool> done(false);
	std::atomic<int> failures(0);
	{
		Executor executor(2);
		spawn(type, [&] {
			uint64_t actual = 12345;
			failures += (zolt_task_waitfor_ns(999, &actual) != ZOLT_SUCCESS) || actual != 0;
			failures += zolt_task_events_increase(nullptr, (uint64_t) 1 << 31) != ZOLT_ERR_PARAMETER;
			zolt_task_handle_t self = nullptr;
			failures += zolt_task_self(&self) != ZOLT_SUCCESS;
			// The task itself holds one count: INT32_MAX - 1 more fill the
			// counter, and then one more is refused.  Given back at once,
			// the task completes as usual.
			failures += zolt_task_events_increase(nullptr, INT32_MAX) != ZOLT_ERR_PARAMETER;
			failures += zolt_task_events_increase(nullptr, INT32_MAX - 1) != ZOLT_SUCCESS;
			failures += zolt_task_events_increase(nullptr, 1) != ZOLT_ERR_PARAMETER;
			failures += zolt_task_events_decrease(self, INT32_MAX - 1) != ZOLT_SUCCESS;
			failures += zolt_task_spawn([](void *) { spawnedRuns++; }, nullptr,
				[](void *) { completions++; }, nullptr, "zolt-spawned", nullptr) != ZOLT_SUCCESS;
			done.store(true);
		});
		while (!done.load() || completions.load() == 0)
			std::this_thread::yield();
	}
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(spawnedRuns.load(), 1);
	EXPECT_EQ(completions.load(), 1);
}
