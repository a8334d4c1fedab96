#ifndef KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_LINKS_HPP
#define KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_LINKS_HPP

#include <cstdint>

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentAccessObjectType.hpp"
#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Access objects, fragments and links of the dependency system, usually
// called under a task's access lock: a hook must not take the dependency
// system's locks.  dataAccessId is the identifier the access keeps.  Regions
// are taken by constant reference (see InstrumentRuntimeTypes.hpp).  The
// hooks that produce an identifier return the default one by default.
// Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! An access object gets its identifier: a task's declared access when
	//! its accesses are linked, a taskwait fragment, a top-level sink, a
	//! local access.  superAccessId may be null.
	template <typename B = Backend>
	inline data_access_id_t createdDataAccess(
		data_access_id_t *superAccessId,
		DataAccessType accessType,
		bool weak,
		DataAccessRegion const &region,
		bool readSatisfied,
		bool writeSatisfied,
		bool globallySatisfied,
		access_object_type_t objectType,
		task_id_t originatorTaskId,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(
				__func__, superAccessId, accessType, weak, region, readSatisfied, writeSatisfied,
				globallySatisfied, objectType, originatorTaskId, context);
		return data_access_id_t();
	}

	//! A redeclared access was upgraded to the combined type and weakness.
	template <typename B = Backend>
	inline void upgradedDataAccess(
		data_access_id_t &dataAccessId,
		DataAccessType previousAccessType,
		bool previousWeakness,
		DataAccessType newAccessType,
		bool newWeakness,
		bool becomesUnsatisfied,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(
				__func__, dataAccessId, previousAccessType, previousWeakness, newAccessType, newWeakness,
				becomesUnsatisfied, context);
	}

	//! The access became satisfied for targetTaskId.
	template <typename B = Backend>
	inline void dataAccessBecomesSatisfied(
		data_access_id_t dataAccessId,
		bool globallySatisfied,
		task_id_t targetTaskId,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, globallySatisfied, targetTaskId, context);
	}

	//! The region of an access that has an identifier changed.
	template <typename B = Backend>
	inline void modifiedDataAccessRegion(
		data_access_id_t dataAccessId,
		DataAccessRegion const &newRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, newRegion, context);
	}

	//! The access was split and a fragment set up for newRegion; returns
	//! the new fragment's identifier.
	template <typename B = Backend>
	inline data_access_id_t fragmentedDataAccess(
		data_access_id_t dataAccessId,
		DataAccessRegion const &newRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, newRegion, context);
		return data_access_id_t();
	}

	//! The first child access over a region created the parent's initial
	//! fragment; returns the fragment's identifier.
	template <typename B = Backend>
	inline data_access_id_t createdDataSubaccessFragment(
		data_access_id_t dataAccessId,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, context);
		return data_access_id_t();
	}

	//! The access (or fragment, taskwait fragment, top-level sink, local
	//! access) is marked complete.
	template <typename B = Backend>
	inline void completedDataAccess(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, context);
	}

	//! The access no longer counts among its task's live accesses.
	template <typename B = Backend>
	inline void dataAccessBecomesRemovable(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, context);
	}

	//! The access is removed.
	template <typename B = Backend>
	inline void removedDataAccess(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, context);
	}

	//! The access gained a link to its successor.
	template <typename B = Backend>
	inline void linkedDataAccesses(
		data_access_id_t &sourceAccessId,
		task_id_t sinkTaskId,
		access_object_type_t sinkObjectType,
		DataAccessRegion const &region,
		bool direct,
		bool bidirectional,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, sourceAccessId, sinkTaskId, sinkObjectType, region, direct, bidirectional, context);
	}

	//! The access's link to its successor was dropped.
	template <typename B = Backend>
	inline void unlinkedDataAccesses(
		data_access_id_t sourceAccessId,
		task_id_t sinkTaskId,
		access_object_type_t sinkObjectType,
		bool direct,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, sourceAccessId, sinkTaskId, sinkObjectType, direct, context);
	}

	//! The access moved from one enclosing access to another.  No caller
	//! yet (this dependency system never reparents).
	template <typename B = Backend>
	inline void reparentedDataAccess(
		data_access_id_t &oldSuperAccessId,
		data_access_id_t &newSuperAccessId,
		data_access_id_t &dataAccessId,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, oldSuperAccessId, newSuperAccessId, dataAccessId, context);
	}

	//! The access gained a status property (short and long names, static
	//! texts).
	template <typename B = Backend>
	inline void newDataAccessProperty(
		data_access_id_t dataAccessId,
		char const *shortPropertyName,
		char const *longPropertyName,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, shortPropertyName, longPropertyName, context);
	}

	//! The memory place holding the access's data changed.
	template <typename B = Backend>
	inline void newDataAccessLocation(
		data_access_id_t dataAccessId,
		MemoryPlace const *newLocation,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, newLocation, context);
	}

	//! One access sent another a message that changed its status flags
	//! from oldFlags to flags.  No caller yet (this dependency system
	//! propagates status without messages).
	template <typename B = Backend>
	inline void automataMessage(
		data_access_id_t &dataAccessIdFrom,
		data_access_id_t &dataAccessIdTo,
		uint32_t flags,
		uint32_t oldFlags,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessIdFrom, dataAccessIdTo, flags, oldFlags, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachDependenciesByAccessLinksHook(Visitor &visit)
	{
		visit("createdDataAccess", &createdDataAccess<B>);
		visit("upgradedDataAccess", &upgradedDataAccess<B>);
		visit("dataAccessBecomesSatisfied", &dataAccessBecomesSatisfied<B>);
		visit("modifiedDataAccessRegion", &modifiedDataAccessRegion<B>);
		visit("fragmentedDataAccess", &fragmentedDataAccess<B>);
		visit("createdDataSubaccessFragment", &createdDataSubaccessFragment<B>);
		visit("completedDataAccess", &completedDataAccess<B>);
		visit("dataAccessBecomesRemovable", &dataAccessBecomesRemovable<B>);
		visit("removedDataAccess", &removedDataAccess<B>);
		visit("linkedDataAccesses", &linkedDataAccesses<B>);
		visit("unlinkedDataAccesses", &unlinkedDataAccesses<B>);
		visit("reparentedDataAccess", &reparentedDataAccess<B>);
		visit("newDataAccessProperty", &newDataAccessProperty<B>);
		visit("newDataAccessLocation", &newDataAccessLocation<B>);
		visit("automataMessage", &automataMessage<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_LINKS_HPP
