#ifndef KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_LINKS_HPP
#define KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_LINKS_HPP

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentAccessObjectType.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Access objects, fragments and links of the dependency system, usually
// called under a task's access lock.  Regions are taken by constant reference
// (see InstrumentRuntimeTypes.hpp).  The hooks that produce an identifier
// return the default one here.

namespace Instrument {
	//! An access object gets its identifier; superAccessId may be null.
	inline data_access_id_t createdDataAccess(
		data_access_id_t * /* superAccessId */,
		DataAccessType /* accessType */,
		bool /* weak */,
		DataAccessRegion const & /* region */,
		bool /* readSatisfied */,
		bool /* writeSatisfied */,
		bool /* globallySatisfied */,
		access_object_type_t /* objectType */,
		task_id_t /* originatorTaskId */,
		InstrumentationContext const & /* context */
	) {
		return data_access_id_t();
	}

	//! A redeclared access was upgraded to the combined type and weakness.
	inline void upgradedDataAccess(
		data_access_id_t & /* dataAccessId */,
		DataAccessType /* previousAccessType */,
		bool /* previousWeakness */,
		DataAccessType /* newAccessType */,
		bool /* newWeakness */,
		bool /* becomesUnsatisfied */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The access became satisfied for targetTaskId.
	inline void dataAccessBecomesSatisfied(
		data_access_id_t /* dataAccessId */,
		bool /* globallySatisfied */,
		task_id_t /* targetTaskId */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The region of an access that has an identifier changed.
	inline void modifiedDataAccessRegion(
		data_access_id_t /* dataAccessId */,
		DataAccessRegion const & /* newRegion */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The access was split; returns the new fragment's identifier.
	inline data_access_id_t fragmentedDataAccess(
		data_access_id_t /* dataAccessId */,
		DataAccessRegion const & /* newRegion */,
		InstrumentationContext const & /* context */
	) {
		return data_access_id_t();
	}

	//! The first child access over a region created the parent's initial
	//! fragment; returns the fragment's identifier.
	inline data_access_id_t createdDataSubaccessFragment(
		data_access_id_t /* dataAccessId */,
		InstrumentationContext const & /* context */
	) {
		return data_access_id_t();
	}

	//! The access is marked complete.
	inline void completedDataAccess(data_access_id_t /* dataAccessId */, InstrumentationContext const & /* context */)
	{
	}

	//! The access no longer counts among its task's live accesses.
	inline void dataAccessBecomesRemovable(data_access_id_t /* dataAccessId */, InstrumentationContext const & /* context */)
	{
	}

	//! The access is removed.
	inline void removedDataAccess(data_access_id_t /* dataAccessId */, InstrumentationContext const & /* context */)
	{
	}

	//! The access gained a link to its successor.
	inline void linkedDataAccesses(
		data_access_id_t & /* sourceAccessId */,
		task_id_t /* sinkTaskId */,
		access_object_type_t /* sinkObjectType */,
		DataAccessRegion const & /* region */,
		bool /* direct */,
		bool /* bidirectional */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The access's link to its successor was dropped.
	inline void unlinkedDataAccesses(
		data_access_id_t /* sourceAccessId */,
		task_id_t /* sinkTaskId */,
		access_object_type_t /* sinkObjectType */,
		bool /* direct */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The access gained a status property (short and long names).
	inline void newDataAccessProperty(
		data_access_id_t /* dataAccessId */,
		char const * /* shortPropertyName */,
		char const * /* longPropertyName */,
		InstrumentationContext const & /* context */
	) {
	}

	//! The memory place holding the access's data changed.
	inline void newDataAccessLocation(
		data_access_id_t /* dataAccessId */,
		MemoryPlace const * /* newLocation */,
		InstrumentationContext const & /* context */
	) {
	}
}

#endif // KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_LINKS_HPP
