/*
 * Finds the instrumentation data that belongs to the calling thread by asking what kind of thread
 * it is: worker first, then leader, then external. Worker and CPU data live in the runtime's own
 * objects, so the returned references and pointers are borrowed.
 */
#include <cassert>

#include "InstrumentThreadLocalSupport.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "system/LeaderThread.hpp"

namespace Instrument {
	namespace {
		//! The calling thread's external-thread object, registering the
		//! thread as "external" when it has none.
		ExternalThread *getOrRegisterExternalThread()
		{
			ExternalThread *thread = ExternalThread::getCurrentExternalThread();
			if (thread == nullptr) {
				// Created once per unknown thread and not deleted here; it is initialised before
				// the group gets to see it.
				thread = new ExternalThread("external");
				thread->initializeExternalThread();
				ExternalThreadGroup::registerExternalThread(thread);
			}
			return thread;
		}
	}

	ThreadLocalData &getThreadLocalData()
	{
		WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
		if (worker != nullptr)
			return worker->getInstrumentationData();
		static thread_local ThreadLocalData sentinel;
		return sentinel;
	}

	CPULocalData *getCPULocalData()
	{
		WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
		if (worker != nullptr) {
			CPU *cpu = worker->getComputePlace();
			// Gone in builds with NDEBUG, where the precondition rests on the caller.
			assert(cpu != nullptr && "CPU != nullptr");
			return &cpu->getInstrumentationData();
		}
		// Tested before the external case, so the leader gets its CPU data and is not registered
		// by this call.
		if (LeaderThread::isLeaderThread())
			return &LeaderThread::getComputePlace()->getInstrumentationData();
		// Called for the registration alone; the result is dropped because such a thread has no
		// CPU data.
		getOrRegisterExternalThread();
		return nullptr;
	}

	ExternalThreadLocalData &getExternalThreadLocalData()
	{
		// Checked first, as the next call would register a worker that has no external-thread
		// object.
		assert(WorkerThread::getCurrentWorkerThread() == nullptr);
		return getOrRegisterExternalThread()->getInstrumentationData();
	}
}
