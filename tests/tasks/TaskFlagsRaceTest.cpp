// The flags of a task that other threads change after it is published,
// against the creation flags that any thread may read at any time.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "TaskTestSupport.hpp"
#include "executors/threads/TaskFinalization.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	std::atomic<long> disposed(0);

	void countingDestroy(void *argsBlock)
	{
		destroyOwnedBody(argsBlock);
		disposed.fetch_add(1, std::memory_order_relaxed);
	}

	struct CountingType : TaskType {
		explicit CountingType(const char *label) :
			TaskType(label)
		{
			info.destroy_args_block = countingDestroy;
			registerType();
		}
	};
}

namespace {
	//! Reads the creation flags of task (final, nothing else) from the
	//! calling thread until the task has been released; started, once set,
	//! tells the task's side that the reads are under way.
	void readCreationFlagsUntilReleased(Task *task, std::atomic<bool> *started)
	{
		long reads = 0, finalSeen = 0;
		while (task->getReleaseCount() != 0) {
			finalSeen += task->isFinal() && !task->isIf0() && !task->isSpawned()
				&& !task->hasPreallocatedArgsBlock() && !task->isTaskloop();
			reads++;
			// Relaxed, deliberately: the go signal must not order these
			// loads before the other thread's writes, or a race would hide.
			if (started != nullptr)
				started->store(true, std::memory_order_relaxed);
		}
		EXPECT_EQ(finalSeen, reads);
	}

	//! A top-level task of type with flags, held by a removal blocker so
	//! that it outlives its release; body runs as its body.
	Task *createHeld(TaskType &type, size_t flags, std::function<void()> body)
	{
		void *argsBlock = nullptr;
		void *handle = nullptr;
		kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(Args), &argsBlock, &handle, flags, 0);
		((Args *) argsBlock)->body = new std::function<void()>(std::move(body));
		Task *task = (Task *) handle;
		task->increaseRemovalBlockingCount();
		return task;
	}

	void dropHold(Task *task)
	{
		// The task's own finish may already have found it held.
		if (task->decreaseRemovalBlockingCount())
			TaskFinalization::disposeTask(task);
	}

	void waitForDisposals(long count)
	{
		while (disposed.load(std::memory_order_relaxed) < count)
			std::this_thread::yield();
	}
}

// A final wait-flag parent ends its body while its child still runs, so its
// release is delayed.  The child's finish, on another worker, completes the
// parent's delayed release there and clears the parent's wait flag.  At the
// same time a thread that holds the parent (a removal blocker keeps it
// alive) reads the parent's creation flags, as the dependency engine reads
// a task's final and remote flags from whichever thread links its accesses.
// With every flag in one plain word, clearing the wait flag rewrote the
// whole word under the reader: a data race on flags nobody changed.
TEST(TaskFlagsRace, CreationFlagsReadWhileDelayedReleaseCompletes)
{
	CountingType parentType("flags-parent");
	CountingType childType("flags-child");
	const int rounds = 200;
	long base = disposed.load();
	{
		Executor executor(4);
		for (int round = 0; round < rounds; round++) {
			std::atomic<bool> readerStarted(false), parentRunning(false);
			Task *parent = createHeld(parentType, kordo_final_task | kordo_waiting_task, [&] {
				spawn(childType, [&] {
					while (!readerStarted.load(std::memory_order_relaxed))
						std::this_thread::yield();
				});
				// Release: the worker's writes before the body (the onready
				// step) precede the reads; the next test races those.
				parentRunning.store(true, std::memory_order_release);
			});
			AddTask::submitTask(parent, nullptr, false);

			while (!parentRunning.load(std::memory_order_acquire))
				std::this_thread::yield();
			readCreationFlagsUntilReleased(parent, &readerStarted);
			EXPECT_FALSE(parent->mustDelayRelease());
			dropHold(parent);
		}
		waitForDisposals(base + 2 * rounds);
	}
}

// A worker takes a submitted final task from the scheduler and, before the
// body, marks its onready step as completed; that flag shared the word of
// the creation flags, which the creator, still holding the task, reads at
// the same time.
TEST(TaskFlagsRace, CreationFlagsReadWhileOnreadyCompletes)
{
	CountingType type("flags-onready");
	const int rounds = 200;
	long base = disposed.load();
	{
		Executor executor(4);
		for (int round = 0; round < rounds; round++) {
			Task *task = createHeld(type, kordo_final_task, [] {});
			AddTask::submitTask(task, nullptr, false);
			readCreationFlagsUntilReleased(task, nullptr);
			EXPECT_TRUE(task->isOnreadyCompleted());
			dropHold(task);
		}
		waitForDisposals(base + rounds);
	}
}
