#ifndef KORDO_INSTRUMENT_NULL_TASK_ID_HPP
#define KORDO_INSTRUMENT_NULL_TASK_ID_HPP

namespace Instrument {
	//! Identifies one task; kept in the task from its creation.  Carries
	//! nothing in this back-end, so every value stands for "no task" and all
	//! values compare equal.
	struct task_id_t {
		bool operator==(task_id_t const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_TASK_ID_HPP
