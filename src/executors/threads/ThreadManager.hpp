#ifndef KORDO_THREAD_MANAGER_HPP
#define KORDO_THREAD_MANAGER_HPP

#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

#include "WorkerThread.hpp"
#include "lowlevel/SpinLock.hpp"

// Stand-in until the thread manager lands: the idle lists (one per NUMA
// domain, most recently parked first, each under its own lock) and the
// creation of workers, over the stand-in workers.  No shutdown collection:
// shutdownPhase2 only deletes every worker created.
class ThreadManager {
	struct IdleThreads {
		SpinLock _lock;
		std::deque<WorkerThread *> _threads;
	};

	static std::vector<IdleThreads> *_idleThreads;
	static std::atomic<long> _totalThreads;
	static SpinLock _createdLock;
	static std::vector<WorkerThread *> _created;

public:
	static void initialize();
	static void shutdownPhase2();

	//! A new worker for cpu; never null.
	static WorkerThread *createWorkerThread(CPU *cpu);

	//! The most recently parked worker of cpu's NUMA domain; otherwise null
	//! when doNotCreate, else a new worker.
	static WorkerThread *getIdleThread(CPU *cpu, bool doNotCreate = false);

	//! Parks thread in the list of the domain it was created for.
	static void addIdler(WorkerThread *thread);

	//! Resumes an idle worker (or a new one unless doNotCreate) on idleCPU.
	static WorkerThread *resumeIdle(CPU *idleCPU, bool inInitializationOrShutdown = false, bool doNotCreate = false);

	//! Workers ever created.
	static inline long getTotalThreads()
	{
		return _totalThreads.load(std::memory_order_relaxed);
	}

	//! Parked workers of one domain.
	static size_t getNumIdleThreads(size_t numaNode);
};

#endif // KORDO_THREAD_MANAGER_HPP
