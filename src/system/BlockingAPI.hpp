#ifndef KORDO_BLOCKING_API_HPP
#define KORDO_BLOCKING_API_HPP

#include <cstdint>

class Task;

// Blocking and unblocking tasks, and timed pauses.  fromUserCode is true
// when the program calls through the C interface, false when the runtime
// blocks its own tasks (stream executors, services).
namespace BlockingAPI {
	//! Blocks the calling worker's task, without holding its CPU, until
	//! unblockTask makes it ready again.  Only from a worker running a task.
	void blockCurrentTask(bool fromUserCode);

	//! Makes a task blocked by blockCurrentTask (or about to block) ready
	//! again.  From any thread, including threads the runtime did not
	//! create.
	void unblockTask(Task *task, bool fromUserCode);

	//! Pauses the calling worker's task for about timeUs microseconds
	//! without holding its CPU; returns the microseconds actually paused.
	//! 0 returns 0 at once.  Only from a worker running a task.
	uint64_t waitForUs(uint64_t timeUs);
}

#endif // KORDO_BLOCKING_API_HPP
