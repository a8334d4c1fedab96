#ifndef KORDO_INSTRUMENT_NULL_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
#define KORDO_INSTRUMENT_NULL_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP

// Brackets around the dependency system's registration and release of a
// task's accesses.  The "Acesses" spelling is the interface's own.

namespace Instrument {
	inline void enterRegisterTaskDataAcesses()
	{
	}

	inline void exitRegisterTaskDataAcesses()
	{
	}

	inline void enterUnregisterTaskDataAcesses()
	{
	}

	inline void exitUnregisterTaskDataAcesses()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
