#ifndef KORDO_INSTRUMENT_VERBOSE_CPU_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_VERBOSE_CPU_LOCAL_DATA_HPP

namespace Instrument {
	//! Instrumentation data of one compute place, built with it.  The log
	//! slot travels in the compute place's identifier, so nothing here.
	struct CPULocalData {
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_CPU_LOCAL_DATA_HPP
