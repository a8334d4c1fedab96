#ifndef KORDO_INSTRUMENT_RECORDING_TASKTYPE_DATA_HPP
#define KORDO_INSTRUMENT_RECORDING_TASKTYPE_DATA_HPP

#include <cstdint>

namespace Instrument {
	//! Identifies one task type; 0 until a back-end assigns one, which this
	//! back-end never does.
	struct TasktypeInstrument {
		uint32_t _taskTypeId = 0;

		bool operator==(TasktypeInstrument const &other) const
		{
			return _taskTypeId == other._taskTypeId;
		}
	};
}

#endif // KORDO_INSTRUMENT_RECORDING_TASKTYPE_DATA_HPP
