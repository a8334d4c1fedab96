#include <atomic>
#include <cassert>
#include <new>

#include <InstrumentTaskStatus.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentUserMutex.hpp>

#include "RuntimeState.hpp"
#include "UserMutex.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "kordo/user-mutex.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/ThreadSanitizer.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskBlocking.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

// The handle is a pointer-sized slot of the program, accessed atomically in
// place: null until the first lock installs the mutex, fixed afterwards.
namespace {
	[[noreturn]] __attribute__((cold, noinline)) void failNotLocked()
	{
		FatalErrorHandler::fail("kordo_user_unlock called on a mutex that is not locked");
	}

	inline UserMutex *loadHandle(void **handlerPointer)
	{
		return (UserMutex *) __atomic_load_n(handlerPointer, __ATOMIC_SEQ_CST);
	}

	//! Installs newMutex if the slot is still null; else puts the installed
	//! mutex in expected.
	inline bool installHandle(void **handlerPointer, void *&expected, UserMutex *newMutex)
	{
		return __atomic_compare_exchange_n(handlerPointer, &expected, (void *) newMutex, false,
			__ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
	}
}

extern "C" {

KORDO_EXPORT void kordo_user_lock(void **handlerPointer, const char *)
{
	if (__builtin_expect(handlerPointer == nullptr, 0))
		FatalErrorHandler::fail("kordo_user_lock called with a null handlerPointer");
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_user_lock");

	TrackingPoints::enterUserLock(currentTask);

	ComputePlace *computePlace = currentThread->getComputePlace();
	assert(computePlace != nullptr && "computePlace != nullptr");

	UserMutex *userMutex = loadHandle(handlerPointer);
	bool acquired = false;
	if (userMutex == nullptr) {
		// Created held: the winner of the installation owns it.
		UserMutex *newMutex = new UserMutex(true);
		void *expected = nullptr;
		if (installHandle(handlerPointer, expected, newMutex)) {
			assert(loadHandle(handlerPointer) == newMutex && "userMutexReference == newMutex");
			userMutex = newMutex;
			acquired = true;
		} else {
			assert(expected != nullptr && "expected != nullptr");
			assert(loadHandle(handlerPointer) == expected && "userMutexReference == expected");
			delete newMutex;
			userMutex = (UserMutex *) expected;
		}
	}

	if (!acquired)
		acquired = userMutex->tryLock() || userMutex->lockOrQueue(currentTask);

	if (!acquired) {
		// Queued: the holder's unlock hands the mutex over and makes the task
		// ready again.
		Instrument::InstrumentationContext context = Instrument::ThreadInstrumentationContext::getCurrent();
		Instrument::taskIsBlocked(currentTask->getInstrumentationTaskId(), Instrument::in_mutex_blocking_reason, context);
		Instrument::blockedOnUserMutex(userMutex, context);

		TaskBlocking::taskBlocks(currentThread, currentTask);

		computePlace = currentThread->getComputePlace();
		assert(computePlace != nullptr && "computePlace != nullptr");
		Instrument::ThreadInstrumentationContext::updateComputePlace(computePlace->getInstrumentationId());

		// Pairs with the release fence of the unlock that handed the mutex
		// over: the previous holder's critical section is visible.  The
		// sanitizer, which does not model fences, sees the same edge through
		// the mutex's lock, the scheduler and the thread hand-over.
		if constexpr (!ThreadSanitizerBuild)
			std::atomic_thread_fence(std::memory_order_acquire);
		Instrument::taskIsExecuting(currentTask->getInstrumentationTaskId(), true,
			Instrument::ThreadInstrumentationContext::getCurrent());
	}

	Instrument::acquiredUserMutex(userMutex, Instrument::ThreadInstrumentationContext::getCurrent());
	TrackingPoints::exitUserLock(currentTask);
}

KORDO_EXPORT void kordo_user_unlock(void **handlerPointer)
{
	if (__builtin_expect(handlerPointer == nullptr, 0))
		FatalErrorHandler::fail("kordo_user_unlock called with a null handlerPointer");

	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	Task *currentTask = (currentThread != nullptr) ? currentThread->getTask() : nullptr;
	if (__builtin_expect(currentTask == nullptr, 0))
		RuntimeState::failOutsideTask("kordo_user_unlock");

	// Null until the first lock installs the mutex.
	UserMutex *userMutex = loadHandle(handlerPointer);
	if (__builtin_expect(userMutex == nullptr, 0))
		failNotLocked();

	// The critical section's writes precede the hand-over (pairs with the
	// acquire fence of the next holder).
	if constexpr (!ThreadSanitizerBuild)
		std::atomic_thread_fence(std::memory_order_release);

	TrackingPoints::enterUserUnlock(currentTask);

	Instrument::releasedUserMutex(userMutex, Instrument::ThreadInstrumentationContext::getCurrent());

	bool wasLocked = true;
	Task *releasedTask = userMutex->dequeueOrUnlock(wasLocked);
	if (__builtin_expect(!wasLocked, 0))
		failNotLocked();
	if (releasedTask != nullptr) {
		CPU *cpu = currentThread->getComputePlace();
		assert(cpu != nullptr && "cpu != nullptr");

		// The policy never lets the released task take this CPU at once: it
		// is queued and its suspended thread resumes wherever a worker takes
		// it.
		[[maybe_unused]] bool preempt =
			ThreadManagerPolicy::checkIfUnblockedMustPreemptUnblocker(currentTask, releasedTask, cpu);
		assert(!preempt);
		Scheduler::addReadyTask(releasedTask, cpu, UNBLOCKED_TASK_HINT);
	}

	TrackingPoints::exitUserUnlock(currentTask);
}

} // extern "C"
