#include <cassert>

#include "TaskBlocking.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "system/TrackingPoints.hpp"

void TaskBlocking::taskBlocks(WorkerThread *currentThread, Task *currentTask)
{
	assert(currentThread != nullptr);
	assert(currentTask != nullptr);
	assert(currentThread->getTask() == currentTask);
	assert(WorkerThread::getCurrentWorkerThread() == currentThread);
	(void) currentTask;

	CPU *cpu = currentThread->getComputePlace();
	assert(cpu != nullptr);

	TrackingPoints::threadWillSuspend(currentThread, cpu);

	WorkerThread *replacementThread = ThreadManager::getIdleThread(cpu, false);
	assert(replacementThread != nullptr);

	// Returns once a worker that took the task from the scheduler gives
	// this thread its CPU.
	currentThread->switchTo(replacementThread);
}
