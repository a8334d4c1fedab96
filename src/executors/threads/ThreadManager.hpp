#ifndef KORDO_THREAD_MANAGER_HPP
#define KORDO_THREAD_MANAGER_HPP

#include <atomic>
#include <cstddef>
#include <deque>

#include "WorkerThread.hpp"
#include "lowlevel/SpinLock.hpp"

class Task;

//! Owns every worker of the runtime.
//!
//! Parked workers wait in one idle list per NUMA domain, always the list of
//! the domain the worker was created for, most recently parked at the
//! front; workers that left their loops go to the shutdown list, in the
//! order they left.  A worker is in at most one list at a time.  Each list
//! has its own spin lock, and no operation holds two of them (or one of
//! them and the CPU manager's idle-set lock) at once.
//!
//! No worker is lost at shutdown: _totalThreads grows before a worker's
//! thread starts, so it counts every worker that can ever reach the
//! shutdown list, and the first shutdown phase keeps handing free CPUs to
//! parked workers until the shutdown list holds that many.  A parked worker
//! it takes always gets a CPU (it parks again only when there is none, and
//! each leaving worker frees its CPU), so the loop ends.
class ThreadManager {
	struct IdleThreads {
		SpinLock _lock;
		std::deque<WorkerThread *> _threads;
	};

	struct ShutdownThreads {
		SpinLock _lock;
		std::deque<WorkerThread *> _threads;
	};

	//! One per host NUMA domain, by logical index.
	static IdleThreads *_idleThreads;
	static size_t _numIdleLists;

	//! Workers ever created since initialize.
	static std::atomic<long> _totalThreads;

	static ShutdownThreads *_shutdownThreads;

public:
	//! Start-up, after the hardware information: empty lists, no workers.
	static void initialize();

	//! A new worker for cpu (not null), already started and waiting for its
	//! first resume; never null.
	static WorkerThread *createWorkerThread(CPU *cpu);

	//! The most recently parked worker of cpu's NUMA domain, taken out of
	//! its list; when there is none, null if doNotCreate, else a new worker
	//! for cpu.
	static WorkerThread *getIdleThread(CPU *cpu, bool doNotCreate = false);

	//! A parked worker of any domain (lowest domain first), or null.
	static WorkerThread *getAnyIdleThread();

	//! Parks thread (not null, without task, not parked already) in the
	//! list of the domain it was created for.  The caller then suspends it.
	static void addIdler(WorkerThread *thread);

	//! Resumes getIdleThread(idleCPU, doNotCreate) on idleCPU; the worker
	//! resumed, or null.
	static WorkerThread *resumeIdle(CPU *idleCPU, bool inInitializationOrShutdown = false, bool doNotCreate = false);

	//! The worker itself, as it leaves its loop: joins the shutdown list and
	//! gives its CPU back to the CPU manager.
	static void addShutdownThread(WorkerThread *thread);

	//! After the CPU manager's first phase: resumes every parked worker on a
	//! free CPU until every worker has left, then joins them all in the
	//! order they left.
	static void shutdownPhase1();

	//! Destroys the joined workers and the lists.
	static void shutdownPhase2();

	//! Workers ever created since initialize.
	static inline long getTotalThreads()
	{
		return _totalThreads.load(std::memory_order_relaxed);
	}

	//! Parked workers of one domain; for tests.
	static size_t getNumIdleThreads(size_t numaNode);

	//! Workers on the shutdown list, in the order they left; for tests.
	static std::deque<WorkerThread *> getShutdownThreads();
};

//! When an unblocked task takes the CPU of the task that unblocked it.
class ThreadManagerPolicy {
public:
	//! All non-null; always false: the unblocked task is queued instead.
	static bool checkIfUnblockedMustPreemptUnblocker(Task *unblockerTask, Task *unblockedTask, CPU *cpu);
};

#endif // KORDO_THREAD_MANAGER_HPP
