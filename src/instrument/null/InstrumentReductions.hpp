#ifndef KORDO_INSTRUMENT_NULL_REDUCTIONS_HPP
#define KORDO_INSTRUMENT_NULL_REDUCTIONS_HPP

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Reduction information and private reduction storage.  Regions are taken by
// constant reference (see InstrumentRuntimeTypes.hpp).

namespace Instrument {
	//! A reduction access starts creating its reduction information.
	inline void enterAllocateReductionInfo(
		data_access_id_t /* dataAccessId */,
		DataAccessRegion const & /* accessRegion */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The new reduction information is attached to the access.
	inline void exitAllocateReductionInfo(
		data_access_id_t /* dataAccessId */,
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The access adopted compatible reduction information from a
	//! predecessor.
	inline void receivedCompatibleReductionInfo(
		data_access_id_t /* dataAccessId */,
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The reduction information was freed; the pointer only identifies it
	//! and must not be followed.
	inline void deallocatedReductionInfo(
		data_access_id_t /* dataAccessId */,
		ReductionInfo const * /* reductionInfo */,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const & /* context */
	) {
	}

	//! Bracket giving a reduction slot private storage.
	inline void enterAllocatePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		InstrumentationContext const & /* context */
	) {
	}

	inline void exitAllocatePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const & /* context */
	) {
	}

	//! Bracket running the task type's initialiser on private storage.
	inline void enterInitializePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const & /* context */
	) {
	}

	inline void exitInitializePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		InstrumentationContext const & /* context */
	) {
	}

	//! Bracket combining one slot's private storage into originalRegion.
	inline void enterCombinePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const & /* context */
	) {
	}

	inline void exitCombinePrivateReductionStorage(
		ReductionInfo const & /* reductionInfo */,
		DataAccessRegion const & /* privateStorage */,
		DataAccessRegion const & /* originalRegion */,
		InstrumentationContext const & /* context */
	) {
	}
}

#endif // KORDO_INSTRUMENT_NULL_REDUCTIONS_HPP
