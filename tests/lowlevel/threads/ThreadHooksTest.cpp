// What the thread classes and the delegation lock report to the
// instrumentation, and on which thread, over the recording back-end.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <InstrumentRecording.hpp>

#include "hardware/places/CPU.hpp"
#include "lowlevel/DelegationLock.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "lowlevel/threads/HelperThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"

using Instrument::Recording::Event;

namespace {
	// Joins the parts with ", " in the form the recorded arguments have: text(7, "a") gives "7,
	// a". The comma fold evaluates from left to right, so first is cleared after the first part.
	template <typename... TS>
	std::string text(TS const &... parts)
	{
		std::ostringstream oss;
		bool first = true;
		((oss << (first ? "" : ", ") << parts, first = false), ...);
		return oss.str();
	}

	Event ev(const char *name, const std::string &arguments)
	{
		Event event;
		event.name = name;
		event.arguments = arguments;
		return event;
	}

	// Clearing right after reading makes the next check start from an empty list. It is called on
	// the thread whose events are wanted, and the expected lists contain no other thread's events.
	std::vector<Event> takeEvents()
	{
		std::vector<Event> events = Instrument::Recording::events();
		Instrument::Recording::clear();
		return events;
	}

	class RecordingThread : public KernelLevelThread {
	public:
		std::atomic<bool> _started{false};
		std::atomic<bool> _bound{false};
		std::vector<Event> _events;

		void body() override
		{
			_started.store(true, std::memory_order_release);
			// Delays parking until the main thread has bound and resumed this thread. The wake-up
			// therefore arrives first, and suspend() must still report both the pause and the
			// resume.
			while (!_bound.load(std::memory_order_acquire))
				std::this_thread::yield();
			suspend();
			_events = takeEvents();
		}
	};

	class RecordingHelperThread : public HelperThread {
	public:
		std::vector<Event> _events;

		RecordingHelperThread() : HelperThread("leader-thread")
		{
		}

		void body() override
		{
			initializeHelperThread();
			_events = takeEvents();
		}
	};
}

TEST(ThreadHooksTest, KernelLevelThreadReportsItsLifeOnTheRightThreads)
{
	Instrument::Recording::clear();
	RecordingThread thread;
	void *address = static_cast<KernelLevelThread *>(&thread);

	thread.start(nullptr);
	EXPECT_EQ(takeEvents(), (std::vector<Event>{ev("pthreadCreate", text(-1, address))}));

	// Waits for the body to run, so bind() and getTid() deal with a thread that has begun.
	while (!thread._started.load(std::memory_order_acquire))
		std::this_thread::yield();
	// The system CPU number 0 and the second argument 5 differ on purpose: the bind event must
	// carry the 5.
	CPU cpu(0, 5, 0);
	thread.bind(&cpu);
	thread.resume();
	EXPECT_EQ(takeEvents(), (std::vector<Event>{
		ev("pthreadBind", text(thread.getTid(), 5)),
		ev("pthreadSignal", text(thread.getTid()))}));
	thread._bound.store(true, std::memory_order_release);
	thread.join();

	// getpid() is also the main thread's id on Linux, which makes it the creator's id in the begin
	// event.
	EXPECT_EQ(thread._events, (std::vector<Event>{
		ev("pthreadBegin", text(getpid(), -1, address)),
		ev("pthreadPause", ""),
		ev("pthreadResume", "")}));
}

TEST(ThreadHooksTest, MainThreadIsAnnouncedOnceAsMainThread)
{
	Instrument::Recording::clear();
	ExternalThreadGroup::initialize();

	ExternalThread *mainThread = new ExternalThread("main-thread");
	mainThread->preinitializeExternalThread();
	mainThread->initializeExternalThread(false);
	ExternalThreadGroup::registerExternalThread(mainThread);

	const Instrument::external_thread_id_t id = mainThread->getInstrumentationId();
	EXPECT_NE(id, Instrument::external_thread_id_t()) << "the instrumentation gave it an identifier";
	// Three calls give two events: preinitializing reports the precreation, initialising with
	// false reports the creation without repeating the first, and registering adds none.
	EXPECT_EQ(takeEvents(), (std::vector<Event>{
		ev("precreatedExternalThread", text(id)),
		ev("createdExternalThread", text(id, "main-thread"))}));

	ExternalThreadGroup::shutdown();
	// The group has deleted mainThread, so the pointer to it must not stay current.
	ExternalThread::setCurrentExternalThread(nullptr);
}

TEST(ThreadHooksTest, HelperThreadAnnouncesItselfByName)
{
	Instrument::Recording::clear();
	RecordingHelperThread helper;
	helper.start(nullptr);
	helper.join();
	// Drops the events of the creating thread, which this test does not examine.
	takeEvents();

	const Instrument::external_thread_id_t id = helper.getInstrumentationId();
	// The event carries the address of the kernel-level base, which need not be the address of the
	// helper object.
	void *address = static_cast<KernelLevelThread *>(&helper);
	EXPECT_EQ(helper._events, (std::vector<Event>{
		ev("pthreadBegin", text(getpid(), -1, address)),
		ev("precreatedExternalThread", text(id)),
		ev("createdExternalThread", text(id, "leader-thread"))}));
}

// A waiter reports resting once, when it still waits after its first
// re-poll, however long it then waits.
TEST(ThreadHooksTest, DelegationLockWaiterReportsRestingOnce)
{
	typedef const int *item_t;
	DelegationLock<item_t> lock(2);
	item_t item = nullptr;
	Instrument::Recording::clear();
	ASSERT_TRUE(lock.lockOrDelegate(0, item));
	EXPECT_TRUE(takeEvents().empty()) << "an owner entering a free lock does not wait";

	std::vector<Event> waiterEvents;
	std::thread waiter([&]() {
		item_t mine = nullptr;
		lock.lockOrDelegate(1, mine);
		waiterEvents = takeEvents();
	});
	// The queue stops being empty once the waiter has entered it, so the sleep below begins with
	// the waiter already in place.
	while (lock.empty())
		std::this_thread::yield();
	// Gives the waiter time for many polls, so that reporting on each of them would show up as
	// extra events.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// The item has to be stored before popFront() releases the waiter, which may return at once.
	// The main thread owns the lock throughout and unlocks it at the end.
	lock.setItem(1, nullptr);
	lock.popFront();
	waiter.join();
	lock.unlock();

	EXPECT_EQ(waiterEvents, (std::vector<Event>{ev("workerResting", "")}));
}
