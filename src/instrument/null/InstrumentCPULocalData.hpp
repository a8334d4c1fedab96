#ifndef KORDO_INSTRUMENT_NULL_CPU_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_NULL_CPU_LOCAL_DATA_HPP

namespace Instrument {
	//! Instrumentation data of one compute place, built with it.  Nothing to
	//! keep in this back-end.
	struct CPULocalData {
	};
}

#endif // KORDO_INSTRUMENT_NULL_CPU_LOCAL_DATA_HPP
