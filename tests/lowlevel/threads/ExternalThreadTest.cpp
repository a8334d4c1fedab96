/*
 * Checks how a thread becomes the current external thread, how the group takes over registered
 * objects and how names are put together. The fixture opens the group before a test and shuts it
 * down afterwards, so registered objects come from new and are not deleted by the tests. An object
 * is initialised on the thread it stands for and then registered. The misuse tests run in child
 * processes and rely on assertions being compiled in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "lowlevel/threads/HelperThread.hpp"
#include "lowlevel/threads/InstrumentedThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"

namespace {
	class ExternalThreadGroupTest : public ::testing::Test {
	protected:
		void SetUp() override
		{
			ExternalThreadGroup::initialize();
		}

		void TearDown() override
		{
			// The group deletes what was registered (the address sanitizer
			// reports what it would leak).
			ExternalThreadGroup::shutdown();
			// After shutdown() this thread's current pointer would still name a deleted object, so
			// it is cleared before another test can read it.
			ExternalThread::setCurrentExternalThread(nullptr);
		}
	};
}

TEST_F(ExternalThreadGroupTest, MainThreadIsRegisteredAsMainThread)
{
	ExternalThread *mainThread = new ExternalThread("main-thread");
	mainThread->preinitializeExternalThread();
	EXPECT_EQ(ExternalThread::getCurrentExternalThread(), mainThread);
	// Passes false because preinitializeExternalThread() has already run; the concurrent test
	// below skips that step and uses the default.
	mainThread->initializeExternalThread(false);
	ExternalThreadGroup::registerExternalThread(mainThread);

	EXPECT_EQ(ExternalThread::getCurrentExternalThread(), mainThread);
	EXPECT_EQ(mainThread->getName(), "main-thread");
	EXPECT_EQ(KernelLevelThread::getCurrentKernelLevelThread(), nullptr)
		<< "the main thread is no kernel-level thread of the runtime";

	// The pointers are per thread: another thread sees neither.
	ExternalThread *seenElsewhere = mainThread;
	// seenElsewhere starts out non-null, so finding null proves that the lambda ran and read its
	// own thread's pointer.
	std::thread([&]() { seenElsewhere = ExternalThread::getCurrentExternalThread(); }).join();
	EXPECT_EQ(seenElsewhere, nullptr);
}

TEST_F(ExternalThreadGroupTest, ThreadsRegisteringConcurrentlyAreAllKept)
{
	constexpr int Threads = 8;
	constexpr int PerThread = 200;

	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; ++t) {
		threads.emplace_back([t]() {
			for (int i = 0; i < PerThread; ++i) {
				// Makes 8 * 200 = 1600 objects in all. Each new one replaces the previous as the
				// thread's current external thread, and after registration the test keeps no
				// pointer to it.
				ExternalThread *thread = new ExternalThread("external-", t, "-", i);
				thread->initializeExternalThread();
				EXPECT_EQ(ExternalThread::getCurrentExternalThread(), thread);
				ExternalThreadGroup::registerExternalThread(thread);
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
}

struct NameCase {
	std::string expected;
	ExternalThread *(*make)();
};

class ExternalThreadNameTest : public ::testing::TestWithParam<NameCase> {
};

TEST_P(ExternalThreadNameTest, IsTheConcatenationOfTheParts)
{
	ExternalThread *thread = GetParam().make();
	EXPECT_EQ(thread->getName(), GetParam().expected);
	// This object was never registered, so the test still owns it.
	delete thread;
}

INSTANTIATE_TEST_SUITE_P(Parts, ExternalThreadNameTest, ::testing::Values(
	NameCase{"main-thread", []() { return new ExternalThread("main-thread"); }},
	NameCase{"leader-thread", []() { return new ExternalThread("leader", "-", std::string("thread")); }},
	NameCase{"worker-3", []() { return new ExternalThread("worker-", 3); }},
	NameCase{"", []() { return new ExternalThread(""); }}));

namespace {
	class TestHelperThread : public HelperThread {
	public:
		ExternalThread *_currentExternal = nullptr;
		KernelLevelThread *_currentKernel = nullptr;

		TestHelperThread() : HelperThread("helper-thread")
		{
		}

		void body() override
		{
			// Has to run inside body(), on the new thread, because the current-thread pointers it
			// sets are per thread.
			initializeHelperThread();
			_currentExternal = ExternalThread::getCurrentExternalThread();
			_currentKernel = KernelLevelThread::getCurrentKernelLevelThread();
		}
	};
}

TEST(HelperThreadTest, IsBothCurrentKernelLevelAndCurrentExternalThread)
{
	TestHelperThread helper;
	helper.start(nullptr);
	helper.join();

	// The casts select the base subobjects, whose addresses can differ from each other in an
	// object with two bases.
	EXPECT_EQ(helper._currentExternal, static_cast<ExternalThread *>(&helper));
	EXPECT_EQ(helper._currentKernel, static_cast<KernelLevelThread *>(&helper));
	EXPECT_EQ(helper.getName(), "helper-thread");
}

class ExternalThreadGroupDeathTest : public ::testing::Test {
protected:
	void SetUp() override
	{
#ifdef NDEBUG
		GTEST_SKIP() << "assertions are compiled out of this build";
#endif
		GTEST_FLAG_SET(death_test_style, "threadsafe");
	}
};

TEST_F(ExternalThreadGroupDeathTest, RegisteringNoThread)
{
	EXPECT_DEATH({
		ExternalThreadGroup::initialize();
		ExternalThreadGroup::registerExternalThread(nullptr);
	}, "externalThread != nullptr");
}

TEST_F(ExternalThreadGroupDeathTest, RegisteringWithoutAGroup)
{
	// The threadsafe style runs just this test in a fresh process, so no earlier fixture can have
	// left a group behind.
	EXPECT_DEATH({
		ExternalThreadGroup::registerExternalThread(new ExternalThread("orphan"));
	}, "_externalThreadGroup != nullptr");
}
