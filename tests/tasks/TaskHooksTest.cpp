#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <InstrumentRecording.hpp>

#include "TaskTestSupport.hpp"
#include "executors/threads/TaskFinalization.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	std::vector<std::string> names()
	{
		std::vector<std::string> result;
		for (const auto &event : Instrument::Recording::events())
			result.push_back(event.name);
		return result;
	}

	const Instrument::Recording::Event *find(const char *name)
	{
		for (const auto &event : Instrument::Recording::events())
			if (event.name == name)
				return &event;
		return nullptr;
	}
}

// Creation and submission of a ready top-level task, in the order the
// tracking points give, with exactly one allocation and, at disposal, one
// free; no pending report without register_depinfo.  The
// arguments-block hook sees the requested and the reserved size.
TEST(TaskHooksTest, CreateAndSubmitReadyTask)
{
	TaskType type("hooks");
	type.registerType();
	Instrument::Recording::clear();
	Task *task = AddTask::createTask(&type.info, &type.invocation, nullptr, 13, 0);
	AddTask::submitTask(task, nullptr, false);

	std::vector<std::string> expected = {
		"enterCreateTask", "memoryAllocEnter", "memoryAllocExit", "createdArgsBlock", "exitCreateTask",
		"enterSubmitTask", "createdTask",
		"enterAddReadyTask", "taskIsReady", "exitAddReadyTask",
		"exitSubmitTask"};
	EXPECT_EQ(names(), expected);
	const auto *argsBlock = find("createdArgsBlock");
	ASSERT_NE(argsBlock, nullptr);
	EXPECT_NE(argsBlock->arguments.find(", 13, 16"), std::string::npos) << argsBlock->arguments;

	// Dispose of it as its finish would, with the recorded disposal hooks.
	CPU *cpu = CPUManager::getCPU(0);
	WorkerThread worker(cpu);
	Task *queued = Scheduler::getReadyTask(cpu, &worker);
	ASSERT_EQ(queued, task);
	Instrument::Recording::clear();
	ASSERT_TRUE(task->markAsReleased());
	TaskFinalization::disposeTask(task);
	std::vector<std::string> disposal = {"destroyTask", "taskIsBeingDeleted", "memoryFreeEnter", "memoryFreeExit"};
	EXPECT_EQ(names(), disposal);
}

// A declaring task is reported pending before its accesses are registered;
// an if(0) child runs inline between the creator's taskwait brackets.
TEST(TaskHooksTest, PendingAndInlineIf0)
{
	TaskType root("hooks-root");
	root.info.destroy_args_block = destroyOwnedBody;
	root.registerType();
	TaskType child("hooks-child");
	child.info.destroy_args_block = destroyOwnedBody;
	child.info.register_depinfo = [](void *, void *, void *) {};
	child.registerType();

	std::vector<std::string> seen;
	std::atomic<bool> done(false);
	{
		Executor executor(1);
		spawn(root, [&] {
			Instrument::Recording::clear();
			spawn(child, [] {}, kordo_if_0_task);
			seen = names();
			done = true;
		});
		while (!done)
			std::this_thread::yield();
	}
	std::vector<std::string> expected = {
		"enterCreateTask", "memoryAllocEnter", "memoryAllocExit", "createdArgsBlock", "exitCreateTask",
		"enterSubmitTask", "createdTask",
		"taskIsPending",
		// The dependency engine brackets the declaration and the release of
		// the task's accesses.
		"enterRegisterTaskDataAcesses", "exitRegisterTaskDataAcesses",
		"enterTaskWait", "taskIsBlocked",
		"enterHandleTask", "startTask", "taskIsExecuting", "taskIsZombie", "endTask",
		"enterUnregisterTaskDataAcesses", "exitUnregisterTaskDataAcesses",
		"destroyTask", "taskIsBeingDeleted", "memoryFreeEnter", "memoryFreeExit", "exitHandleTask",
		"taskIsExecuting", "exitTaskWait",
		"exitSubmitTask"};
	EXPECT_EQ(seen, expected);
}

// A batch of ready tasks is one entry into the scheduler, then each task
// made ready in array order, before any of them is queued.
TEST(TaskHooksTest, AddReadyTasksBatch)
{
	TaskType type("hooks-batch");
	type.registerType();
	Task *tasks[3];
	for (Task *&task : tasks)
		task = AddTask::createTask(&type.info, &type.invocation, nullptr, 8, 0);
	Instrument::Recording::clear();
	Scheduler::addReadyTasks(kordo_host_device, tasks, 3, nullptr, NO_HINT);

	std::vector<std::string> expected = {
		"enterAddReadyTask", "taskIsReady", "taskIsReady", "taskIsReady", "exitAddReadyTask"};
	EXPECT_EQ(names(), expected);
	std::vector<std::string> ready;
	for (const auto &event : Instrument::Recording::events())
		if (event.name == "taskIsReady")
			ready.push_back(event.arguments);
	ASSERT_EQ(ready.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		std::ostringstream id;
		id << tasks[i]->getInstrumentationTaskId();
		EXPECT_EQ(ready[i], id.str());
	}

	CPU *cpu = CPUManager::getCPU(0);
	WorkerThread worker(cpu);
	for (size_t i = 0; i < 3; i++) {
		Task *queued = Scheduler::getReadyTask(cpu, &worker);
		ASSERT_NE(queued, nullptr);
		ASSERT_TRUE(queued->markAsReleased());
		TaskFinalization::disposeTask(queued);
	}
	EXPECT_EQ(Scheduler::getReadyTask(cpu, &worker), nullptr);
}
