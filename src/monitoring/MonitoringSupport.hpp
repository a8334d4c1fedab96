#ifndef KORDO_MONITORING_SUPPORT_HPP
#define KORDO_MONITORING_SUPPORT_HPP

//! A task's state as monitoring times it; the tracking points pass it.
enum monitoring_task_status_t {
	//! No state yet, or the task has ended.
	null_status = -1,
	ready_status = 0,
	executing_status,
	paused_status,
	//! The number of real states.
	num_status
};

#endif // KORDO_MONITORING_SUPPORT_HPP
