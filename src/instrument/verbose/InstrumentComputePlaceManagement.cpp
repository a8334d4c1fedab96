/*
 * Makes the identifiers of compute places and logs changes in their state. Creation draws a log
 * slot and stores it in the returned identifier; the later hooks read just the number back. These
 * hooks receive no context, so they log through logCurrentIf.
 */
#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "InstrumentVerbose.hpp"
#include "hardware/places/ComputePlace.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		// The return type reduces the identifier to its number, so a GPU shows as 4294967294.
		inline compute_place_id_t::inner_type_t numberOf(ComputePlace const &computePlace)
		{
			return computePlace.getInstrumentationId();
		}
	}

	template <>
	compute_place_id_t createdCPU<Backend>(uint32_t virtualCPUId, size_t NUMANode)
	{
		// Drawn even with this area off, because lines of other areas go through the slot too.
		compute_place_id_t const id(virtualCPUId, _concurrentUnorderedListSlotManager.getSlot());
		logCurrentIf(_verboseComputePlaceManagement, [&](std::ostream &os) {
			os << " Created Compute Place " << virtualCPUId << " in NUMA node " << NUMANode;
		});
		return id;
	}

	// GPUs share one number and compare equal; this hook logs nothing.
	template <>
	compute_place_id_t createdCUDAGPU<Backend>()
	{
		// All bits set but one: -2 as a signed number.
		return compute_place_id_t(~(compute_place_id_t::inner_type_t) 1, _concurrentUnorderedListSlotManager.getSlot());
	}

	template <>
	void suspendingComputePlace<Backend>(ComputePlace const &computePlace)
	{
		logCurrentIf(_verboseComputePlaceManagement, [&](std::ostream &os) {
			os << " Suspending Compute Place " << numberOf(computePlace);
		});
	}

	template <>
	void resumedComputePlace<Backend>(ComputePlace const &computePlace)
	{
		logCurrentIf(_verboseComputePlaceManagement, [&](std::ostream &os) {
			os << " Resuming Compute Place " << numberOf(computePlace);
		});
	}

	template <>
	void shuttingDownComputePlace<Backend>(ComputePlace const &computePlace)
	{
		logCurrentIf(_verboseComputePlaceManagement, [&](std::ostream &os) {
			os << " Shutting Down Compute Place " << numberOf(computePlace);
		});
	}
}
