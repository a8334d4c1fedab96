/*
 * Records the creation, suspension and resumption of compute places, and gives each created CPU an
 * identifier derived from its number.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_MANAGEMENT_HPP

#include <cstddef>
#include <cstdint>

#include <InstrumentComputePlaceId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline compute_place_id_t createdCPU(uint32_t virtualCPUId, size_t NUMANode)
	{
		// The counter is not used: virtual CPU 2 on NUMA node 0 yields the text "2, 0, cpu 2".
		compute_place_id_t id(virtualCPUId);
		Recording::record(__func__, virtualCPUId, NUMANode, id);
		return id;
	}

	inline void suspendingComputePlace(ComputePlace const & /* computePlace */)
	{
		// The place is left out, so the event has empty arguments and no context.
		Recording::record(__func__);
	}

	inline void resumedComputePlace(ComputePlace const & /* computePlace */)
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_COMPUTE_PLACE_MANAGEMENT_HPP
