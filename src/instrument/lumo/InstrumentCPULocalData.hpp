#ifndef KORDO_INSTRUMENT_LUMO_CPU_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_LUMO_CPU_LOCAL_DATA_HPP

namespace Instrument {
	//! Instrumentation data of one compute place.  Nothing to keep here.
	struct CPULocalData {
	};
}

#endif // KORDO_INSTRUMENT_LUMO_CPU_LOCAL_DATA_HPP
