#include <cassert>

#include <InstrumentThreadInstrumentationContext.hpp>

#include "If0Task.hpp"
#include "Task.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"

void If0Task::executeInline(WorkerThread *currentThread, Task *currentTask, Task *if0Task, ComputePlace *computePlace)
{
	assert(currentThread != nullptr);
	assert(currentTask != nullptr);
	assert(if0Task != nullptr);
	assert(computePlace != nullptr);
	assert(if0Task->getParent() == currentTask);

	bool hasCode = if0Task->hasCode();
	TrackingPoints::enterExecuteInline(currentTask, if0Task);

	// The worker runs the child nested as its current task and then takes
	// its own task back.
	assert(currentThread->getTask() == currentTask);
	currentThread->handleTask((CPU *) computePlace, if0Task);

	TrackingPoints::exitExecuteInline(currentTask, hasCode);
}

void If0Task::waitForIf0Task(WorkerThread *currentThread, Task *currentTask, Task *if0Task, ComputePlace *computePlace)
{
	assert(currentThread != nullptr);
	assert(currentTask != nullptr);
	assert(if0Task != nullptr);
	assert(computePlace != nullptr);

	CPU *cpu = (CPU *) computePlace;
	TrackingPoints::enterWaitForIf0Task(currentTask, if0Task, currentThread, cpu);

	WorkerThread *replacementThread = ThreadManager::getIdleThread(cpu, false);
	currentThread->switchTo(replacementThread);

	// Resumed by whoever re-queued the parent, possibly on another CPU.
	cpu = currentThread->getComputePlace();
	assert(cpu != nullptr);
	Instrument::ThreadInstrumentationContext::updateComputePlace(cpu->getInstrumentationId());

	TrackingPoints::exitWaitForIf0Task(currentTask);
}

void If0Task::executeNonInline(WorkerThread *currentThread, Task *if0Task, ComputePlace *computePlace)
{
	assert(currentThread != nullptr);
	assert(if0Task != nullptr);
	assert(computePlace != nullptr);
	assert(if0Task->isIf0());

	// Read before the child runs: it is disposed of by the end of it.
	Task *parent = if0Task->getParent();
	assert(parent != nullptr);

	currentThread->handleTask((CPU *) computePlace, if0Task);

	Scheduler::addReadyTask(parent, currentThread->getComputePlace(), UNBLOCKED_TASK_HINT);
}
