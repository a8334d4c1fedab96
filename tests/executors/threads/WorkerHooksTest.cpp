#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <pthread.h>

#include "RuntimeTestSupport.hpp"

#include <InstrumentRecording.hpp>

using Instrument::Recording::Event;
using namespace RuntimeTest;

namespace {
	// Every worker's whole event list, taken on the worker's own thread
	// after its body returned: the thread-creation seam wraps the start
	// routine.
	class CapturedThreads {
		struct Start {
			void *(*routine)(void *);
			void *arg;
		};

		static inline std::mutex _lock;
		static inline std::vector<std::vector<Event>> _lists;

		static void *trampoline(void *argument)
		{
			Start *start = (Start *) argument;
			start->routine(start->arg);
			delete start;
			std::lock_guard<std::mutex> guard(_lock);
			_lists.push_back(Instrument::Recording::events());
			return nullptr;
		}

		static int create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *), void *arg)
		{
			return pthread_create(thread, attr, trampoline, new Start{routine, arg});
		}

	public:
		static void install()
		{
			KernelLevelThread::setThreadCreator(create);
		}

		static std::vector<std::vector<Event>> uninstall()
		{
			KernelLevelThread::setThreadCreator(nullptr);
			std::lock_guard<std::mutex> guard(_lock);
			std::vector<std::vector<Event>> lists;
			lists.swap(_lists);
			return lists;
		}
	};

	// The hooks of a worker's start-up and shutdown, in the order they must
	// come; the loop's hooks in between vary with timing.
	const std::set<std::string> lifeHooks = {
		"pthreadBegin", "createdThread", "pthreadBind", "threadWillSuspend", "enterSuspend",
		"pthreadPause", "pthreadResume", "exitSuspend", "threadSynchronizationCompleted",
		"threadHasResumed", "workerThreadBegin", "workerThreadEnd", "threadWillShutdown",
		"pthreadCool", "pthreadEnd",
	};

	std::vector<std::string> lifeHookNames(const std::vector<Event> &events)
	{
		std::vector<std::string> names;
		bool inLoop = false;
		for (const Event &event : events) {
			if (event.name == "workerThreadBegin")
				inLoop = true;
			else if (event.name == "workerThreadEnd")
				inLoop = false;
			// Parking inside the loop repeats the suspension hooks.
			if ((!inLoop || event.name == "workerThreadBegin") && lifeHooks.count(event.name)) {
				// The thread-state hooks with whether they follow the
				// start-up synchronisation, their last argument.
				if (event.name == "threadHasResumed" || event.name == "threadWillSuspend")
					names.push_back(event.name + "(" + event.arguments.substr(event.arguments.rfind(' ') + 1) + ")");
				else
					names.push_back(event.name);
			}
		}
		return names;
	}
}

TEST(WorkerHooks, StartUpAndShutdownOrder)
{
	CapturedThreads::install();
	start();
	stopPhase1();
	// Idle policy requests may have created workers beyond one per CPU.
	const long workers = ThreadManager::getTotalThreads();
	stopPhase2();
	std::vector<std::vector<Event>> lists = CapturedThreads::uninstall();

	// threadHasResumed first without synchronisation (the worker is on its
	// CPU), then after it.
	const std::vector<std::string> expected = {
		"pthreadBegin", "createdThread", "threadHasResumed(false)", "pthreadBind", "threadWillSuspend(false)",
		"enterSuspend", "pthreadPause", "pthreadResume", "exitSuspend", "threadSynchronizationCompleted",
		"threadHasResumed(true)", "workerThreadBegin", "workerThreadEnd", "threadWillShutdown",
		"pthreadCool", "pthreadEnd",
	};
	ASSERT_EQ((long) lists.size(), workers);
	for (const std::vector<Event> &events : lists)
		EXPECT_EQ(lifeHookNames(events), expected);
}

// Each task a worker runs is bracketed by enterHandleTask and exitHandleTask
// after workerThreadObtainedTask.
TEST(WorkerHooks, TaskHandlingBrackets)
{
	CapturedThreads::install();
	start();
	{
		TaskType type;
		std::atomic<int> disposed(0);
		for (int i = 0; i < 50; i++)
			spawn(type, []() {}, [&]() { disposed++; });
		ASSERT_TRUE(waitFor([&]() { return disposed.load() == 50; }));
	}
	stop();
	std::vector<std::vector<Event>> lists = CapturedThreads::uninstall();

	int handled = 0;
	for (const std::vector<Event> &events : lists) {
		std::string previous;
		bool inTask = false;
		for (const Event &event : events) {
			if (event.name == "enterHandleTask") {
				EXPECT_EQ(previous, "workerThreadObtainedTask");
				EXPECT_FALSE(inTask);
				inTask = true;
			} else if (event.name == "exitHandleTask") {
				EXPECT_TRUE(inTask);
				inTask = false;
				handled++;
			}
			if (event.name == "enterHandleTask" || event.name == "exitHandleTask" || event.name == "workerThreadObtainedTask")
				previous = event.name;
		}
		EXPECT_FALSE(inTask);
	}
	EXPECT_EQ(handled, 50);
}
