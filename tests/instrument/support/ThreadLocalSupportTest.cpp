// How a back-end finds the data of the calling thread and of its CPU: a
// worker finds its own and its current CPU's, any other thread a record of
// its own and no CPU, and a thread the runtime does not know becomes the
// external thread "external" on the way.  In a child process each (the
// runtime starts once per process).

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "executors/threads/RuntimeTestSupport.hpp"
#include "instrument/support/InstrumentThreadLocalSupport.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "lumo/support/Child.hpp"

using namespace Instrument;

TEST(ThreadLocalSupport, WorkerFindsItsOwnDataAndItsCPUs)
{
	ChildResult child = runInChild([] {
		RuntimeTest::start();
		std::atomic<int> found(0);
		RuntimeTest::TaskType type;
		RuntimeTest::spawn(type, [&] {
			WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
			const bool own = (&getThreadLocalData() == &worker->getInstrumentationData());
			const bool cpu = (getCPULocalData() == &worker->getComputePlace()->getInstrumentationData());
			found.store((own ? 1 : 0) + (cpu ? 2 : 0) + 4, std::memory_order_seq_cst);
		});
		ASSERT_TRUE(RuntimeTest::waitFor([&] { return RuntimeTest::disposedTasks.load() == 1; }));
		RuntimeTest::stop();
		EXPECT_EQ(found.load(), 7) << "1: its own data, 2: its CPU's";
	});
	EXPECT_TRUE(child.exited && child.exitCode == 0) << child.err;
}

TEST(ThreadLocalSupport, UnknownThreadBecomesExternalWithItsOwnData)
{
	ChildResult child = runInChild([] {
		ExternalThreadGroup::initialize();
		ThreadLocalData *mainData = &getThreadLocalData();
		for (int i = 0; i < 2; i++) {
			std::thread([mainData] {
				EXPECT_EQ(ExternalThread::getCurrentExternalThread(), nullptr);
				EXPECT_NE(&getThreadLocalData(), mainData);
				EXPECT_EQ(&getThreadLocalData(), &getThreadLocalData());

				const unsigned int before = ExternalThreadLocalData::getExternalThreadCount();
				EXPECT_EQ(getCPULocalData(), nullptr);
				ExternalThread *external = ExternalThread::getCurrentExternalThread();
				ASSERT_NE(external, nullptr);
				EXPECT_EQ(external->getName(), "external");
				EXPECT_EQ(ExternalThreadLocalData::getExternalThreadCount(), before + 1);
				// Known now: the same record, no second registration.
				EXPECT_EQ(&getExternalThreadLocalData(), &external->getInstrumentationData());
				EXPECT_EQ(getCPULocalData(), nullptr);
				EXPECT_EQ(ExternalThreadLocalData::getExternalThreadCount(), before + 1);
				ExternalThread::setCurrentExternalThread(nullptr);
			}).join();
		}
		ExternalThreadGroup::shutdown();
	});
	EXPECT_TRUE(child.exited && child.exitCode == 0) << child.err;
}
