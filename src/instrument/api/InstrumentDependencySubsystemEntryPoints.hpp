#ifndef KORDO_INSTRUMENT_API_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
#define KORDO_INSTRUMENT_API_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// Brackets around the dependency system's registration and release of a
// task's accesses.  The "Acesses" spelling is the interface's own.  Hooks and
// back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Bracket registering a submitted task's accesses.
	template <typename B = Backend>
	inline void enterRegisterTaskDataAcesses()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitRegisterTaskDataAcesses()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket releasing a finished task's accesses.
	template <typename B = Backend>
	inline void enterUnregisterTaskDataAcesses()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void exitUnregisterTaskDataAcesses()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachDependencySubsystemEntryPointsHook(Visitor &visit)
	{
		visit("enterRegisterTaskDataAcesses", &enterRegisterTaskDataAcesses<B>);
		visit("exitRegisterTaskDataAcesses", &exitRegisterTaskDataAcesses<B>);
		visit("enterUnregisterTaskDataAcesses", &enterUnregisterTaskDataAcesses<B>);
		visit("exitUnregisterTaskDataAcesses", &exitUnregisterTaskDataAcesses<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_DEPENDENCY_SUBSYSTEM_ENTRY_POINTS_HPP
