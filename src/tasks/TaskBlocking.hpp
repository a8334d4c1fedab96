#ifndef KORDO_TASK_BLOCKING_HPP
#define KORDO_TASK_BLOCKING_HPP

class Task;
class WorkerThread;

class TaskBlocking {
public:
	//! Gives the calling worker's CPU to an idle (or new) worker of its NUMA
	//! node and suspends the caller until some worker hands it a CPU again,
	//! which may be another one.  currentThread must be the calling worker
	//! and run currentTask.  The caller must have arranged beforehand that
	//! the task is made ready again (queued with a hint, queued on a mutex,
	//! or left children that wake it); whoever takes it from the scheduler
	//! then switches its CPU to this thread.
	static void taskBlocks(WorkerThread *currentThread, Task *currentTask);
};

#endif // KORDO_TASK_BLOCKING_HPP
