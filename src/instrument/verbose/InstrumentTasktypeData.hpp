#ifndef KORDO_INSTRUMENT_VERBOSE_TASKTYPE_DATA_HPP
#define KORDO_INSTRUMENT_VERBOSE_TASKTYPE_DATA_HPP

namespace Instrument {
	//! Identifies one task type; kept in the task-type registry's record.
	//! The log names types by their labels, so it carries nothing here.
	struct TasktypeInstrument {
		bool operator==(TasktypeInstrument const &) const
		{
			return true;
		}
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_TASKTYPE_DATA_HPP
