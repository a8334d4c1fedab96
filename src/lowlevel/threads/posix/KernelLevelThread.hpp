#ifndef KORDO_KERNEL_LEVEL_THREAD_HPP
#define KORDO_KERNEL_LEVEL_THREAD_HPP

#include <atomic>
#include <cstddef>
#include <ctime>

#include <pthread.h>
#include <sys/types.h>

#include "lowlevel/ConditionVariable.hpp"

class CPU;

//! One POSIX thread that the runtime creates.
//!
//! The owner constructs the object, starts it once, and later joins and
//! destroys it.  The new thread records its kernel id, makes the object its
//! current kernel-level thread and runs body.  In between the thread parks
//! in suspend, on its own condition variable, until another thread calls
//! resume; a resume that comes first is kept, so the next suspend returns at
//! once.  Any thread may bind the thread to a CPU, through its kernel id.
//!
//! A thread started with attributes runs on a stack of their size taken from
//! the runtime allocator, with an inaccessible guard page right below it so
//! that an overflow faults instead of overwriting the allocator's memory.
class KernelLevelThread {
public:
	//! The call that creates kernel threads, with pthread_create's contract.
	typedef int (*thread_creator_t)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

private:
	//! Set by start.
	pthread_t _pthread;

	//! Kernel thread id, set by the new thread itself when it starts; 0
	//! until then.  Read by resumers and binders on other threads.
	std::atomic<pid_t> _tid;

	//! The process id, recorded by start.
	pid_t _creatorTid;

	//! Where the thread parks.
	ConditionVariable _suspensionConditionVariable;

	//! Size of the block allocated for the stack and its guard page; 0 when
	//! the thread uses the platform's default stack.
	size_t _stackSize;

	//! That block; null when none.
	void *_stackPtr;

	//! The calling thread's object; null on threads the runtime did not
	//! create.  Defined here, so that every user sees it constant-initialised
	//! and needs no TLS wrapper; initial-exec like the block pool's cache (the
	//! runtime library is opened at start-up), so that reading it is one load
	//! and not a call into the dynamic linker on every task.
	static inline thread_local KernelLevelThread *_currentKernelLevelThread __attribute__((tls_model("initial-exec"))) = nullptr;

	//! pthread_create, or what a test put in its place.
	static thread_creator_t _threadCreator;

public:
	KernelLevelThread();

	KernelLevelThread(const KernelLevelThread &) = delete;
	KernelLevelThread &operator=(const KernelLevelThread &) = delete;

	//! Returns the stack, if start allocated one.  The thread must have been
	//! joined (or never started).
	virtual ~KernelLevelThread();

	//! The thread's work; runs on the new thread.
	virtual void body() = 0;

	//! Creates the thread, once.  With attributes, the thread runs on a stack
	//! of their stack size from the runtime allocator, which start stores into
	//! them; without, on the platform's default stack.  Every failure ends the
	//! process with a fatal error.
	void start(pthread_attr_t *attr);

	//! Pins the thread to the CPU (not null).  Any thread may call it once
	//! the thread has recorded its id.  A refusal of the kernel ends the
	//! process with a fatal error.
	void bind(CPU *cpu);

	//! Parks the calling thread, which must be this one, until resume.
	void suspend();

	//! Wakes the thread, or makes its next suspend return at once.  Called
	//! from any other thread; at most one resume may be pending.
	void resume();

	//! Sleeps the calling thread; the result and remaining are nanosleep's.
	int nsleep(const struct timespec *request, struct timespec *remaining);

	//! Waits for the thread to end; a failure ends the process with a fatal
	//! error.
	void join();

	inline void setTid(pid_t tid)
	{
		// Release: pairs with the acquire in getTid.
		_tid.store(tid, std::memory_order_release);
	}

	inline pid_t getTid() const
	{
		return _tid.load(std::memory_order_acquire);
	}

	inline pid_t getCreatorTid() const
	{
		return _creatorTid;
	}

	//! Makes this object the calling thread's current kernel-level thread.
	inline void setCurrentKernelLevelThread()
	{
		_currentKernelLevelThread = this;
	}

	//! The calling thread no longer has an object; for threads that played
	//! one for a while (tests).
	static inline void clearCurrentKernelLevelThread()
	{
		_currentKernelLevelThread = nullptr;
	}

	//! The calling thread's object, or null on threads the runtime did not
	//! create.
	static inline KernelLevelThread *getCurrentKernelLevelThread()
	{
		return _currentKernelLevelThread;
	}

	//! The mask size given to the kernel when binding to the CPU with this
	//! system id: the bytes of the whole 32-bit words that hold the id's bit,
	//! never more than the CPU's mask holds.
	static size_t getAffinityMaskSize(size_t systemCPUId);

	//! Replaces the call that creates kernel threads; null restores
	//! pthread_create.  For tests; not to be called while threads start.
	static void setThreadCreator(thread_creator_t creator);

	static thread_creator_t getThreadCreator()
	{
		return _threadCreator;
	}
};

#endif // KORDO_KERNEL_LEVEL_THREAD_HPP
