/*
 * Runs pthreads whose stack, when start is given attributes, comes from the runtime's allocator
 * with an inaccessible page below it. start passes the object to the entry function, which records
 * the thread's id, makes the object current and runs body between two instrumentation events. The
 * object then serves to pin, suspend, wake and join the thread, and must outlive it, because the
 * destructor frees the stack. Failures go to the fatal error handler, except that nsleep returns
 * its result.
 */
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <InstrumentPthread.hpp>

#include "KernelLevelThread.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

KernelLevelThread::thread_creator_t KernelLevelThread::_threadCreator = pthread_create;

namespace {
	inline size_t getPageSize()
	{
		static const size_t pageSize = (size_t) sysconf(_SC_PAGESIZE);
		return pageSize;
	}

	inline size_t roundUpToPage(size_t size)
	{
		const size_t pageSize = getPageSize();
		// With 4096-byte pages, 5000 becomes 8192, while 8192 stays as it is.
		return (size + pageSize - 1) / pageSize * pageSize;
	}

	//! The stack block holds one page of alignment slack, the guard page and
	//! the stack; the guard is the first page boundary inside the block.
	inline char *getGuardPage(void *block)
	{
		return (char *) roundUpToPage((uintptr_t) block);
	}

	//! Entry of every thread the runtime creates.
	void *kernel_level_thread_body_wrapper(void *arg)
	{
		KernelLevelThread *thread = (KernelLevelThread *) arg;
		assert(thread != nullptr && "thread != nullptr");

		thread->setTid(gettid());
		thread->setCurrentKernelLevelThread();

		Instrument::pthreadBegin(thread->getCreatorTid(), -1, thread);
		thread->body();
		Instrument::pthreadEnd();

		return nullptr;
	}
}

KernelLevelThread::KernelLevelThread() :
	_pthread(),
	_tid(0),
	_creatorTid(0),
	_suspensionConditionVariable(),
	_stackSize(0),
	_stackPtr(nullptr)
{
}

KernelLevelThread::~KernelLevelThread()
{
	// Nonzero only if start ran with attributes. The thread must have ended by now, since its
	// stack is freed here.
	if (_stackSize != 0) {
		assert(_stackPtr != nullptr && "_stackPtr != nullptr");

		// The allocator must get the block back fully accessible.
		if (mprotect(getGuardPage(_stackPtr), getPageSize(), PROT_READ | PROT_WRITE) != 0)
			FatalErrorHandler::handle(errno, " when unprotecting the guard page of a pthread stack");
		MemoryAllocator::free(_stackPtr, _stackSize);
	}
}

void KernelLevelThread::start(pthread_attr_t *attr)
{
	if (attr != nullptr) {
		size_t stackSize;
		int rc = pthread_attr_getstacksize(attr, &stackSize);
		FatalErrorHandler::handle(rc, " when getting pthread's stacksize");

		// A size that leaves no room for the guard page and the alignment
		// slack cannot be allocated either.
		const size_t pageSize = getPageSize();
		// Rounding up adds less than one page and the block two more, so this margin keeps the
		// sums below from wrapping.
		if (stackSize > std::numeric_limits<size_t>::max() - 3 * pageSize)
			FatalErrorHandler::handle(ENOMEM, " when allocating pthread stack");

		const size_t usableSize = roundUpToPage(stackSize);
		// With 4096-byte pages and 5000 bytes asked for, the block takes 8192 + 8192 = 16384. If
		// it began at address 4196, the guard would lie at 8192 and the stack at 12288 to 20480,
		// inside the block's end at 20580.
		_stackSize = usableSize + 2 * pageSize;
		_stackPtr = MemoryAllocator::alloc(_stackSize);
		if (_stackPtr == nullptr)
			FatalErrorHandler::handle(ENOMEM, " when allocating pthread stack");

		char *guard = getGuardPage(_stackPtr);
		if (mprotect(guard, pageSize, PROT_NONE) != 0)
			FatalErrorHandler::handle(errno, " when protecting the guard page of a pthread stack");

		// The stack begins just above the guard, so one that grows down past its low end faults
		// instead of overwriting other memory.
		rc = pthread_attr_setstack(attr, guard + pageSize, usableSize);
		FatalErrorHandler::handle(rc, " when setting pthread's stack");
	}

	_creatorTid = getpid();

	Instrument::pthreadCreate(-1, this);

	// From here on the new thread may run and use the object.
	int rc = _threadCreator(&_pthread, attr, kernel_level_thread_body_wrapper, this);
	if (rc == EAGAIN) {
		FatalErrorHandler::fail(" Insufficient resources when creating a pthread. This may happen due to:\n",
			"  (1) Having reached the system-imposed limit of threads\n",
			"  (2) The stack size limit is too large, try decreasing it with 'ulimit'");
	}
	FatalErrorHandler::handle(rc, " when creating a pthread");
}

size_t KernelLevelThread::getAffinityMaskSize(size_t systemCPUId)
{
	const size_t wordBytes = sizeof(uint32_t);
	const size_t wordBits = 8 * wordBytes;
	// CPU 31 needs one 32-bit word, CPU 32 needs two, which makes 8 bytes.
	const size_t words = systemCPUId / wordBits + 1;

	// An id beyond the mask has no bit in it: never read past the mask.
	if (words > sizeof(cpu_set_t) / wordBytes)
		return sizeof(cpu_set_t);
	return words * wordBytes;
}

void KernelLevelThread::bind(CPU *cpu)
{
	assert(cpu != nullptr && "cpu != nullptr");

	// The kernel takes id 0, the constructor's initial value, as the calling thread, so the target
	// must have stored its own id first.
	const pid_t tid = getTid();
	Instrument::pthreadBind(tid, cpu->getIndex());

	const size_t systemCPUId = cpu->getSystemCPUId();
	if (sched_setaffinity(tid, getAffinityMaskSize(systemCPUId), cpu->getCpuMask()) != 0) {
		FatalErrorHandler::handle(errno, " when changing affinity of pthread with thread id ", tid,
			" to CPU ", systemCPUId);
	}
}

void KernelLevelThread::suspend()
{
	Instrument::pthreadPause();
	_suspensionConditionVariable.wait();
	Instrument::pthreadResume();
}

void KernelLevelThread::resume()
{
	// Reported first, so that the event precedes the wake-up it describes.
	Instrument::pthreadSignal(getTid());
	_suspensionConditionVariable.signal();
}

int KernelLevelThread::nsleep(const struct timespec *request, struct timespec *remaining)
{
	Instrument::pthreadPause();
	int result = nanosleep(request, remaining);
	Instrument::pthreadResume();
	return result;
}

void KernelLevelThread::join()
{
	int rc = pthread_join(_pthread, nullptr);
	FatalErrorHandler::handle(rc, " during shutdown when joining pthread ", _pthread);
}

void KernelLevelThread::setThreadCreator(thread_creator_t creator)
{
	// Null restores pthread_create, so start has a function to call.
	_threadCreator = (creator != nullptr) ? creator : pthread_create;
}
