#ifndef KORDO_TRACKING_POINTS_HPP
#define KORDO_TRACKING_POINTS_HPP

#include <cassert>

#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentScheduler.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "hardware/places/CPU.hpp"
#include "tasks/Task.hpp"

class WorkerThread;

// Stand-in until monitoring and the hardware counters land: the CPU tracking
// points reduce to their instrumentation hooks.
namespace TrackingPoints {
	//! A ready task is handed to the scheduler.
	inline void enterAddReadyTask(Task *task)
	{
		assert(task != nullptr);
		Instrument::enterAddReadyTask();
		Instrument::taskIsReady(task->getInstrumentationTaskId(), Instrument::ThreadInstrumentationContext::getCurrent());
	}

	inline void exitAddReadyTask()
	{
		Instrument::exitAddReadyTask();
	}

	//! The CPU starts (or resumes) running tasks.
	inline void cpuBecomesActive(CPU *cpu)
	{
		assert(cpu != nullptr);
		Instrument::resumedComputePlace(*cpu);
	}

	//! The CPU stops running tasks; thread is the worker that leaves it.
	inline void cpuBecomesIdle(CPU *cpu, WorkerThread *thread)
	{
		assert(cpu != nullptr);
		assert(thread != nullptr);
		(void) thread;
		Instrument::suspendingComputePlace(*cpu);
	}
}

#endif // KORDO_TRACKING_POINTS_HPP
