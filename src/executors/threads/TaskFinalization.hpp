#ifndef KORDO_TASK_FINALIZATION_HPP
#define KORDO_TASK_FINALIZATION_HPP

class ComputePlace;
class Task;

// The two steps every path that finishes a task shares.  Any worker,
// accelerator service or event-fulfilling thread may run them for
// different tasks at once: they change only the atomic counters of the
// tasks on their walk and two global atomic counters, and a walk stops as
// soon as a counter shows that another party still holds the parent, so two
// walks never process the same parent.
class TaskFinalization {
public:
	//! task finished its body and released its accesses.  Walks up the
	//! parent chain: completes parents whose last child finished (delayed
	//! releases included) and re-queues a parent waiting for its children.
	//! computePlace is the finishing thread's place, or null when the
	//! finisher is no worker.
	static void taskFinished(Task *task, ComputePlace *computePlace, bool fromBusyThread = false);

	//! task finished and its removal count reached zero: destroys it and
	//! frees its block, then does the same for each parent that this made
	//! disposable.
	static void disposeTask(Task *task);
};

#endif // KORDO_TASK_FINALIZATION_HPP
