// The calling thread's context in the verbose back-end: scoped replacements
// nest and unwind in reverse order on a worker, the one-identifier forms keep
// the rest, and a thread that is not a worker always reports with its
// external-thread record.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include <InstrumentThreadInstrumentationContext.hpp>

#include "VerboseTestSupport.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "instrument/support/InstrumentThreadLocalSupport.hpp"

using namespace Instrument;

namespace {
	::testing::Environment *const backend =
		::testing::AddGlobalTestEnvironment(new VerboseTest::InitializedBackend());

	std::string describe(InstrumentationContext const &context)
	{
		return "task " + std::to_string((long) context._taskId)
			+ " place " + std::to_string((int32_t) (uint32_t) context._computePlaceId)
			+ " thread " + std::to_string((int32_t) (uint32_t) context._threadId)
			+ " name " + ((context._externalThreadName != nullptr) ? context._externalThreadName : "-");
	}

	std::string withTask(InstrumentationContext context, long task)
	{
		context._taskId = task_id_t(task);
		return describe(context);
	}
}

TEST(VerboseContextTest, NestedScopesOnAWorkerUnwindInReverseOrder)
{
	RuntimeTest::start();
	RuntimeTest::TaskType type;
	std::atomic<bool> done(false);
	std::vector<std::string> seen;
	std::string place, thread, outside;
	RuntimeTest::spawn(type, [&] {
		InstrumentationContext const outer = ThreadInstrumentationContext::getCurrent();
		Task *task = WorkerThread::getCurrentTask();
		// The worker installed the running task's context.
		EXPECT_TRUE(outer._taskId == task->getInstrumentationTaskId());
		EXPECT_TRUE(outer._threadId == WorkerThread::getCurrentWorkerThread()->getInstrumentationId());
		EXPECT_EQ(outer._externalThreadName, nullptr);
		place = std::to_string((int32_t) (uint32_t) outer._computePlaceId);
		thread = std::to_string((int32_t) (uint32_t) outer._threadId);
		outside = describe(outer);
		{
			ThreadInstrumentationContext byTask(task_id_t(100));
			seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
			{
				ThreadInstrumentationContext byPlace(compute_place_id_t(7));
				seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
				{
					ThreadInstrumentationContext byThread(thread_id_t(9));
					seen.push_back(describe(byThread.get()));
					{
						ThreadInstrumentationContext byName("named");
						seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
					}
					seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
				}
				seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
			}
			ThreadInstrumentationContext::updateComputePlace(compute_place_id_t(8));
			seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
		}
		seen.push_back(describe(ThreadInstrumentationContext::getCurrent()));
		done = true;
	});
	ASSERT_TRUE(RuntimeTest::waitFor([&] { return done.load(); }));
	RuntimeTest::stop();

	std::vector<std::string> const expected = {
		"task 100 place " + place + " thread " + thread + " name -",
		"task 100 place 7 thread " + thread + " name -",
		"task 100 place 7 thread 9 name -",
		"task -1 place -1 thread -1 name named",
		"task 100 place 7 thread 9 name -",
		"task 100 place 7 thread " + thread + " name -",
		"task 100 place 8 thread " + thread + " name -",
		// byTask restored what it found, the compute place included.
		outside};
	EXPECT_EQ(seen, expected);
}

// On a thread that is not a worker the scopes change the thread's private
// record, never what its hooks report: that is its external-thread context.
TEST(VerboseContextTest, OtherThreadsReportWithTheirExternalThreadRecord)
{
	InstrumentationContext const before = ThreadInstrumentationContext::getCurrent();
	ASSERT_NE(before._externalThreadName, nullptr);
	EXPECT_STREQ(before._externalThreadName, "external");
	{
		ThreadInstrumentationContext scope(task_id_t(5), compute_place_id_t(1), thread_id_t(2));
		EXPECT_EQ(withTask(getThreadLocalData()._context, 5), "task 5 place 1 thread 2 name -");
		EXPECT_EQ(describe(ThreadInstrumentationContext::getCurrent()), describe(before));
		{
			ThreadInstrumentationContext inner(task_id_t(6));
			EXPECT_EQ(describe(getThreadLocalData()._context), "task 6 place 1 thread 2 name -");
		}
		EXPECT_EQ(describe(getThreadLocalData()._context), "task 5 place 1 thread 2 name -");
	}
	EXPECT_EQ(describe(getThreadLocalData()._context), "task -1 place -1 thread -1 name -");

	// Each such thread has a record of its own.
	std::string other;
	std::thread thread([&] {
		other = describe(getThreadLocalData()._context);
	});
	{
		ThreadInstrumentationContext scope(task_id_t(7));
		thread.join();
	}
	EXPECT_EQ(other, "task -1 place -1 thread -1 name -");
}
