#ifndef KORDO_INSTRUMENT_API_MEMORY_HPP
#define KORDO_INSTRUMENT_API_MEMORY_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

// The runtime allocator's calls into the underlying allocator, on the
// allocating thread: any thread, concurrently, and also before initialize
// and after shutdown, so a back-end must accept them at any time after
// mainThreadBegin (and on threads it has not seen).  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! Bracket one allocation.
	template <typename B = Backend>
	inline void memoryAllocEnter()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void memoryAllocExit()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Bracket one release.
	template <typename B = Backend>
	inline void memoryFreeEnter()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	template <typename B = Backend>
	inline void memoryFreeExit()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachMemoryHook(Visitor &visit)
	{
		visit("memoryAllocEnter", &memoryAllocEnter<B>);
		visit("memoryAllocExit", &memoryAllocExit<B>);
		visit("memoryFreeEnter", &memoryFreeEnter<B>);
		visit("memoryFreeExit", &memoryFreeExit<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_MEMORY_HPP
