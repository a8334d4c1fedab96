/*
 * Records entry to and exit from the registration and unregistration of a task's accesses. The
 * events carry neither arguments nor context, so only their names and order in the calling
 * thread's list tell them apart.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
#define KORDO_INSTRUMENT_RECORDING_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterRegisterTaskDataAcesses()
	{
		Recording::record(__func__);
	}

	inline void exitRegisterTaskDataAcesses()
	{
		Recording::record(__func__);
	}

	inline void enterUnregisterTaskDataAcesses()
	{
		Recording::record(__func__);
	}

	inline void exitUnregisterTaskDataAcesses()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
