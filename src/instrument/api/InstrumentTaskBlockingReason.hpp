#ifndef KORDO_INSTRUMENT_API_TASK_BLOCKING_REASON_HPP
#define KORDO_INSTRUMENT_API_TASK_BLOCKING_REASON_HPP

namespace Instrument {
	//! Why a task stopped running (argument of taskIsBlocked).  Shared by
	//! every back-end so that the values never differ between variants.
	enum task_blocking_reason_t {
		in_taskwait_blocking_reason = 0,
		in_mutex_blocking_reason = 1,
		user_requested_blocking_reason = 2
	};
}

#endif // KORDO_INSTRUMENT_API_TASK_BLOCKING_REASON_HPP
