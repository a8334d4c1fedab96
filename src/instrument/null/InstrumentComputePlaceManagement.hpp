#ifndef KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_MANAGEMENT_HPP

#include <cstddef>
#include <cstdint>

#include <InstrumentComputePlaceId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"

// CPUs appearing, becoming idle and becoming active.

namespace Instrument {
	//! A CPU is initialised for the first time; returns the identifier it
	//! keeps (built from virtualCPUId, which carries nothing here).
	inline compute_place_id_t createdCPU(uint32_t virtualCPUId, size_t /* NUMANode */)
	{
		return compute_place_id_t(virtualCPUId);
	}

	//! A CPU becomes idle.
	inline void suspendingComputePlace(ComputePlace const & /* computePlace */)
	{
	}

	//! An idle CPU becomes active again.
	inline void resumedComputePlace(ComputePlace const & /* computePlace */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_COMPUTE_PLACE_MANAGEMENT_HPP
