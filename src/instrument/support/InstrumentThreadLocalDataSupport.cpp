#include <cassert>

#include "InstrumentThreadLocalDataSupport.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "system/LeaderThread.hpp"

namespace Instrument {
	namespace {
		//! The calling thread's external-thread object, registering the
		//! thread as "external" when the runtime does not know it.
		ExternalThread *currentExternalThread()
		{
			ExternalThread *thread = ExternalThread::getCurrentExternalThread();
			if (thread == nullptr) {
				thread = new ExternalThread("external");
				thread->initializeExternalThread();
				ExternalThreadGroup::registerExternalThread(thread);
			}
			return thread;
		}
	}

	ThreadLocalData &getSentinelNonWorkerThreadLocalData()
	{
		// One per thread: threads that are not workers never share a
		// record, so nothing needs synchronising.
		static thread_local ThreadLocalData sentinel;
		return sentinel;
	}

	ThreadLocalData &getThreadLocalData()
	{
		WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
		if (worker != nullptr)
			return worker->getInstrumentationData();
		return getSentinelNonWorkerThreadLocalData();
	}

	CPULocalData *getCPULocalData()
	{
		WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
		if (worker != nullptr) {
			CPU *cpu = worker->getComputePlace();
			assert(cpu != nullptr && "CPU != nullptr");
			return &cpu->getInstrumentationData();
		}
		if (LeaderThread::isLeaderThread())
			return &LeaderThread::getComputePlace()->getInstrumentationData();
		currentExternalThread();
		return nullptr;
	}

	ExternalThreadLocalData &getExternalThreadLocalData()
	{
		return currentExternalThread()->getInstrumentationData();
	}
}
