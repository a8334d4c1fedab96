#ifndef KORDO_INSTRUMENT_API_COMPUTE_PLACE_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_API_COMPUTE_PLACE_MANAGEMENT_HPP

#include <cstddef>
#include <cstdint>

#include <InstrumentComputePlaceId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// CPUs appearing, becoming idle and becoming active.  Hooks and back-ends:
// see InstrumentBackendBase.hpp.

namespace Instrument {
	//! A CPU is initialised for the first time; returns the identifier the
	//! CPU keeps.  By default the one built from virtualCPUId, the runtime's
	//! index of the CPU.
	template <typename B = Backend>
	inline compute_place_id_t createdCPU(uint32_t virtualCPUId, size_t NUMANode)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, virtualCPUId, NUMANode);
		return compute_place_id_t(virtualCPUId);
	}

	//! A GPU compute place appears; returns the identifier it keeps.  No
	//! caller yet (no GPU support); by default the default identifier.
	template <typename B = Backend>
	inline compute_place_id_t createdCUDAGPU()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
		return compute_place_id_t();
	}

	//! A CPU becomes idle, after its worker's threadWillSuspend.
	template <typename B = Backend>
	inline void suspendingComputePlace(ComputePlace const &computePlace)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, computePlace);
	}

	//! An idle CPU becomes active again (taken for work, forcefully resumed
	//! or woken for shutdown).
	template <typename B = Backend>
	inline void resumedComputePlace(ComputePlace const &computePlace)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, computePlace);
	}

	//! A compute place is shut down for good.  No caller yet.
	template <typename B = Backend>
	inline void shuttingDownComputePlace(ComputePlace const &computePlace)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, computePlace);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachComputePlaceManagementHook(Visitor &visit)
	{
		visit("createdCPU", &createdCPU<B>);
		visit("createdCUDAGPU", &createdCUDAGPU<B>);
		visit("suspendingComputePlace", &suspendingComputePlace<B>);
		visit("resumedComputePlace", &resumedComputePlace<B>);
		visit("shuttingDownComputePlace", &shuttingDownComputePlace<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_COMPUTE_PLACE_MANAGEMENT_HPP
