/*
 * Records the life of data accesses, from creation through upgrades, fragmentation, satisfaction
 * and linking to removal. The three hooks that create an access or a fragment draw a fresh
 * identifier, print it last and return it; the others print the identifiers they receive, so the
 * history of one access can be followed by its number. Regions are not printed by these forms, so
 * two events that differ only in region compare equal.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_LINKS_HPP
#define KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_LINKS_HPP

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentAccessObjectType.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline data_access_id_t createdDataAccess(
		data_access_id_t *superAccessId,
		DataAccessType accessType,
		bool weak,
		DataAccessRegion const & /* region */,
		bool readSatisfied,
		bool writeSatisfied,
		bool globallySatisfied,
		access_object_type_t objectType,
		task_id_t originatorTaskId,
		InstrumentationContext const &context
	) {
		// This must precede the record call, which prints the new identifier after the originator
		// task.
		data_access_id_t id(Recording::newId());
		// superAccessId is a pointer and prints as an address, not as the identifier stored there.
		// The access type prints as a number, while the object type goes through its own stream
		// operator.
		Recording::record(__func__, superAccessId, accessType, weak, readSatisfied, writeSatisfied, globallySatisfied, objectType, originatorTaskId, context, id);
		return id;
	}

	inline void upgradedDataAccess(
		data_access_id_t &dataAccessId,
		DataAccessType previousAccessType,
		bool previousWeakness,
		DataAccessType newAccessType,
		bool newWeakness,
		bool becomesUnsatisfied,
		InstrumentationContext const &context
	) {
		// The old type and weakness come before the new ones, so swapping the pairs would reverse
		// the meaning of the event. The identifier arrives by reference but is only read, so the
		// upgraded access keeps its number.
		Recording::record(__func__, dataAccessId, previousAccessType, previousWeakness, newAccessType, newWeakness, becomesUnsatisfied, context);
	}

	inline void dataAccessBecomesSatisfied(
		data_access_id_t dataAccessId,
		bool globallySatisfied,
		task_id_t targetTaskId,
		InstrumentationContext const &context
	) {
		Recording::record(__func__, dataAccessId, globallySatisfied, targetTaskId, context);
	}

	inline void modifiedDataAccessRegion(
		data_access_id_t dataAccessId,
		DataAccessRegion const & /* newRegion */,
		InstrumentationContext const &context
	) {
		// Shows that the region changed and for which access, but not the new bounds.
		Recording::record(__func__, dataAccessId, context);
	}

	inline data_access_id_t fragmentedDataAccess(
		data_access_id_t dataAccessId,
		DataAccessRegion const & /* newRegion */,
		InstrumentationContext const &context
	) {
		// The fragment gets its own number: splitting access 4 when the counter stands at 9
		// records "access 4, access 9" and returns 9.
		data_access_id_t id(Recording::newId());
		Recording::record(__func__, dataAccessId, context, id);
		return id;
	}

	inline data_access_id_t createdDataSubaccessFragment(
		data_access_id_t dataAccessId,
		InstrumentationContext const &context
	) {
		data_access_id_t id(Recording::newId());
		// Source first, new fragment last, the same order as in fragmentedDataAccess, so both
		// events read alike.
		Recording::record(__func__, dataAccessId, context, id);
		return id;
	}

	inline void completedDataAccess(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		Recording::record(__func__, dataAccessId, context);
	}

	inline void dataAccessBecomesRemovable(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		Recording::record(__func__, dataAccessId, context);
	}

	inline void removedDataAccess(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		Recording::record(__func__, dataAccessId, context);
	}

	inline void linkedDataAccesses(
		data_access_id_t &sourceAccessId,
		task_id_t sinkTaskId,
		access_object_type_t sinkObjectType,
		DataAccessRegion const & /* region */,
		bool direct,
		bool bidirectional,
		InstrumentationContext const &context
	) {
		// Only the source is an access identifier; the sink is described by its task and object
		// type. The source is passed by reference but left unchanged.
		Recording::record(__func__, sourceAccessId, sinkTaskId, sinkObjectType, direct, bidirectional, context);
	}

	inline void unlinkedDataAccesses(
		data_access_id_t sourceAccessId,
		task_id_t sinkTaskId,
		access_object_type_t sinkObjectType,
		bool direct,
		InstrumentationContext const &context
	) {
		// Has one value fewer than the linking event, as there is no bidirectional flag here, so
		// the two argument texts cannot be compared directly.
		Recording::record(__func__, sourceAccessId, sinkTaskId, sinkObjectType, direct, context);
	}

	inline void newDataAccessProperty(
		data_access_id_t dataAccessId,
		char const *shortPropertyName,
		char const *longPropertyName,
		InstrumentationContext const &context
	) {
		// Both names are copied into the event as text, so the caller's strings need not outlive
		// the call. A null name is recorded as "(null)".
		Recording::record(__func__, dataAccessId, shortPropertyName, longPropertyName, context);
	}

	inline void newDataAccessLocation(
		data_access_id_t dataAccessId,
		MemoryPlace const *newLocation,
		InstrumentationContext const &context
	) {
		// The location is recorded by address and is not dereferenced.
		Recording::record(__func__, dataAccessId, newLocation, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_DEPENDENCIES_BY_ACCESS_LINKS_HPP
