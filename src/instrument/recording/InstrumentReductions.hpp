/*
 * Passes each reduction event to Recording::record under the name __func__ yields, so renaming a
 * function here also renames its event in the record. Hooks about the reduction info add the
 * access identifier, while those about private storage add nothing but the context. Regions and
 * info objects that arrive by reference are left unnamed, as their contents are not recorded. No
 * state is kept between calls, so pairing an enter with its exit is up to the callers.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_REDUCTIONS_HPP
#define KORDO_INSTRUMENT_RECORDING_REDUCTIONS_HPP

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterAllocateReductionInfo(
		data_access_id_t dataAccessId,
		DataAccessRegion const & /* accessRegion */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, dataAccessId, context);
	}

	// The info that came out of the allocation is not passed on: the access identifier is what
	// ties this event to its enterAllocateReductionInfo.
	inline void exitAllocateReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, dataAccessId, context);
	}

	// Records the same values as exitAllocateReductionInfo, so the name alone tells the two events
	// apart.
	inline void receivedCompatibleReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, dataAccessId, context);
	}

	inline void deallocatedReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const *reductionInfo,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const &context
	) {
		// The pointer goes into the record as an argument of its own; nothing in this function
		// reads through it.
		Recording::record(__func__, dataAccessId, reductionInfo, context);
	}

	// There is no access identifier among the parameters, so the context is all that places this
	// event.
	inline void enterAllocatePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}

	inline void exitAllocatePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}

	inline void enterInitializePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}

	inline void exitInitializePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}

	// Both regions have the same type, private storage first and original second, so swapping them
	// would still compile.
	inline void enterCombinePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}

	inline void exitCombinePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_REDUCTIONS_HPP
