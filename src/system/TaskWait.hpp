#ifndef KORDO_TASK_WAIT_HPP
#define KORDO_TASK_WAIT_HPP

namespace TaskWait {
	//! Returns once every child of the calling worker's task (and, through
	//! them, every descendant) has finished and been disposed of, with their
	//! writes visible.  The task does not hold its CPU while it waits.  Only
	//! from a worker running a task; fromUserCode as for the blocking API.
	void taskWait(const char *invocationSource, bool fromUserCode);
}

#endif // KORDO_TASK_WAIT_HPP
