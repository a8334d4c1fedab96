#ifndef KORDO_WORKER_THREAD_BASE_HPP
#define KORDO_WORKER_THREAD_BASE_HPP

#include <atomic>
#include <cassert>

#include "hardware/places/CPU.hpp"
#include "lowlevel/threads/InstrumentedThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"

//! A kernel thread that runs on one CPU at a time and hands CPUs over.
//!
//! CPU hand-over, a one-slot mailbox: the resumer stores the CPU it gives in
//! _cpuToBeResumedOn (release) and then signals the thread's suspension
//! condition variable; the thread, once its wait returns, moves the CPU
//! into _cpu.  The condition variable keeps a signal that comes before the
//! wait, so a resume that overtakes the suspension is not lost.  At most
//! one resume may be pending.
//!
//! _cpu is written only by the thread itself, when it wakes; a resumer
//! reads it only while the thread is parked or about to park, after taking
//! the thread from wherever it parked it (an idle list under its lock, or a
//! task that it blocked), which orders that read after the thread's last
//! write.  A resumer that gives a different CPU binds the thread's affinity
//! to it before waking it.
class WorkerThreadBase : public KernelLevelThread, public InstrumentedThread {
protected:
	//! The CPU the thread runs on (or last ran on).
	CPU *_cpu;

	//! The CPU given by a resume that the thread has not taken yet.
	std::atomic<CPU *> _cpuToBeResumedOn;

public:
	WorkerThreadBase(CPU *cpu) : _cpu(cpu), _cpuToBeResumedOn(nullptr)
	{
	}

	//! Starts the kernel thread with the CPU's thread attributes; the new
	//! thread runs body.  Once.  Returns when the new thread has recorded
	//! its kernel id, so that every resume and bind that follows addresses
	//! it, never the caller (id 0).
	void start();

	//! Makes this object the calling thread's current kernel-level thread.
	inline void markAsCurrentWorkerThread()
	{
		setCurrentKernelLevelThread();
	}

	//! The calling thread's worker of any kind, or null.
	static inline WorkerThreadBase *getCurrentWorkerThread()
	{
		return dynamic_cast<WorkerThreadBase *>(getCurrentKernelLevelThread());
	}

	inline CPU *getComputePlace() const
	{
		return _cpu;
	}

	//! The thread itself, when it starts: binds to its CPU and waits for
	//! the first resume.
	void synchronizeInitialization();

	//! The thread itself: parks until resumed, then runs on the CPU that
	//! the resume handed over.
	void suspend();

	//! Another thread (or, during initialisation and shutdown, any thread):
	//! wakes the thread on cpu, which must not be null.  No resume may be
	//! pending.
	void resume(CPU *cpu, bool inInitializationOrShutdown);

	//! The thread itself: gives its CPU to replacement (when not null) and
	//! parks until resumed.
	void switchTo(WorkerThreadBase *replacement);
};

#endif // KORDO_WORKER_THREAD_BASE_HPP
