#ifndef KORDO_READY_TASK_HINT_HPP
#define KORDO_READY_TASK_HINT_HPP

//! Why a task became ready; every producer of ready tasks passes one.
enum ReadyTaskHint {
	NO_HINT = 0,
	CHILD_TASK_HINT = 1,
	SIBLING_TASK_HINT = 2,
	BUSY_COMPUTE_PLACE_TASK_HINT = 3,
	UNBLOCKED_TASK_HINT = 4,
	DEADLINE_TASK_HINT = 5
};

#endif // KORDO_READY_TASK_HINT_HPP
