#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "executors/threads/PlayedWorker.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "tasks/TaskTestSupport.hpp"
#include "zolt.h"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());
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
