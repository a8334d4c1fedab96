#ifndef KORDO_IF0_TASK_HPP
#define KORDO_IF0_TASK_HPP

class ComputePlace;
class CPU;
class Task;
class WorkerThread;

// The paths of an if(0) task, whose creator waits for it at submission.
namespace If0Task {
	//! Runs the ready if0Task on the creator's own thread and CPU;
	//! currentTask must be its parent.  if0Task is disposed of on return.
	void executeInline(WorkerThread *currentThread, Task *currentTask, Task *if0Task, ComputePlace *computePlace);

	//! Gives the CPU to an idle (or new) worker and suspends the creator
	//! until the if0Task's finish re-queues currentTask.
	void waitForIf0Task(WorkerThread *currentThread, Task *currentTask, Task *if0Task, ComputePlace *computePlace);

	//! A worker took an if(0) task from the scheduler: runs it, then
	//! re-queues its waiting parent.
	void executeNonInline(WorkerThread *currentThread, Task *if0Task, ComputePlace *computePlace);
}

#endif // KORDO_IF0_TASK_HPP
