#ifndef KORDO_EVENTS_API_HPP
#define KORDO_EVENTS_API_HPP

#include <cstdint>

class Task;

// External events: they keep a task's release open after its body returned
// (or, registered by its onready action, keep it from becoming ready).
namespace EventsAPI {
	//! Adds increment events to the calling worker's task, which must not
	//! have been released yet.  0 does nothing and needs no task.
	//! A total above the counter's range (INT32_MAX) is fatal.
	void increaseCurrentTaskEvents(unsigned int increment);

	//! The same for callers that report errors: false, and nothing added,
	//! when the total would leave the counter's range.
	bool tryIncreaseCurrentTaskEvents(uint64_t increment);

	//! Removes decrement events of task (not more than it has); the caller
	//! that removes the last one makes the task ready (events of its onready
	//! action) or releases it (events after its body) on its own thread.
	//! From any thread, including threads the runtime did not create.  0 does
	//! nothing.
	void decreaseTaskEvents(Task *task, unsigned int decrement);
}

#endif // KORDO_EVENTS_API_HPP
