#include <cassert>

#include <sched.h>

#include <InstrumentThreadManagement.hpp>
#include <InstrumentWorkerThread.hpp>

#include "WorkerThreadBase.hpp"

void WorkerThreadBase::start()
{
	assert(_cpu != nullptr);
	KernelLevelThread::start(_cpu->getPthreadAttr());
	// The id is the new thread's first write.  Yielding, not spinning: the
	// new thread may share the caller's CPU until it binds itself.
	while (getTid() == 0)
		sched_yield();
}

void WorkerThreadBase::synchronizeInitialization()
{
	assert(_cpu != nullptr);
	bind(_cpu);
	Instrument::threadWillSuspend(_instrumentationId, _cpu->getInstrumentationId(), false);
	suspend();
	Instrument::threadSynchronizationCompleted(_instrumentationId);
	Instrument::threadHasResumed(_instrumentationId, _cpu->getInstrumentationId(), true);
}

void WorkerThreadBase::suspend()
{
	Instrument::enterSuspend();
	KernelLevelThread::suspend();
	// Acquire: pairs with the release store in resume.
	CPU *cpu = _cpuToBeResumedOn.exchange(nullptr, std::memory_order_acquire);
	assert(cpu != nullptr);
	_cpu = cpu;
	Instrument::exitSuspend();
}

void WorkerThreadBase::resume(CPU *cpu, bool inInitializationOrShutdown)
{
	Instrument::enterResume();
	assert(cpu != nullptr);
	assert(inInitializationOrShutdown || getCurrentKernelLevelThread() != this);
	(void) inInitializationOrShutdown;
	assert(_cpuToBeResumedOn.load(std::memory_order_relaxed) == nullptr);

	// Release: pairs with the acquire exchange in suspend.
	_cpuToBeResumedOn.store(cpu, std::memory_order_release);
	if (cpu != _cpu) {
		Instrument::threadBindRemote(_instrumentationId, cpu->getInstrumentationId());
		bind(cpu);
	}
	KernelLevelThread::resume();
	Instrument::exitResume();
}

void WorkerThreadBase::switchTo(WorkerThreadBase *replacement)
{
	Instrument::enterSwitchTo();
	assert(getCurrentKernelLevelThread() == this);
	assert(replacement != this);
	assert(_cpu != nullptr);

	if (replacement != nullptr)
		replacement->resume(_cpu, false);

	Instrument::threadSuspending(_instrumentationId);
	suspend();

	Instrument::threadHasResumed(_instrumentationId, _cpu->getInstrumentationId(), true);
	Instrument::exitSwitchTo();
}
