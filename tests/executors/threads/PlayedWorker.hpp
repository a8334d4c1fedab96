#ifndef KORDO_TESTS_PLAYED_WORKER_HPP
#define KORDO_TESTS_PLAYED_WORKER_HPP

#include <mutex>

#include "executors/threads/WorkerThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"

// A worker object whose kernel thread is never created, for a test thread to
// play for a scope: constructed while the thread-creation seam records
// nothing, then marked as the calling thread's worker with play().  Every
// construction goes through one lock, so the seam is never swapped while
// another played worker starts.
class PlayedWorker {
	WorkerThread *_worker;

	static inline std::mutex _creationLock;

	static int inert(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *arg)
	{
		// Start waits for the new thread's id: the creator's stands in
		// until play gives the player's.
		((KernelLevelThread *) arg)->setTid(gettid());
		return 0;
	}

public:
	explicit PlayedWorker(CPU *cpu)
	{
		std::lock_guard<std::mutex> guard(_creationLock);
		// Restores what was there: a test process may have made every worker
		// inert, and real threads must not start behind its back.
		KernelLevelThread::thread_creator_t previous = KernelLevelThread::getThreadCreator();
		KernelLevelThread::setThreadCreator(inert);
		_worker = new WorkerThread(cpu);
		KernelLevelThread::setThreadCreator(previous);
	}

	PlayedWorker(const PlayedWorker &) = delete;
	PlayedWorker &operator=(const PlayedWorker &) = delete;

	~PlayedWorker()
	{
		if (KernelLevelThread::getCurrentKernelLevelThread() == _worker)
			KernelLevelThread::clearCurrentKernelLevelThread();
		delete _worker;
	}

	//! Makes the worker the calling thread's own.
	WorkerThread &play()
	{
		_worker->setTid(gettid());
		_worker->markAsCurrentWorkerThread();
		return *_worker;
	}

	WorkerThread &get()
	{
		return *_worker;
	}
};

#endif // KORDO_TESTS_PLAYED_WORKER_HPP
