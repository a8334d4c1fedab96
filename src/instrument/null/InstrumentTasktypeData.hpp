#ifndef KORDO_INSTRUMENT_NULL_TASKTYPE_DATA_HPP
#define KORDO_INSTRUMENT_NULL_TASKTYPE_DATA_HPP

namespace Instrument {
	//! Identifies one task type; kept in the task-type registry's record.
	//! Carries nothing in this back-end.
	struct TasktypeInstrument {
		bool operator==(TasktypeInstrument const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_TASKTYPE_DATA_HPP
