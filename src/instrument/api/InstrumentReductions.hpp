#ifndef KORDO_INSTRUMENT_API_REDUCTIONS_HPP
#define KORDO_INSTRUMENT_API_REDUCTIONS_HPP

#include <InstrumentDataAccessId.hpp>
#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Reduction information and private reduction storage, usually under a
// task's access lock.  Regions are taken by constant reference (see
// InstrumentRuntimeTypes.hpp).  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! A reduction access starts creating its reduction information.
	template <typename B = Backend>
	inline void enterAllocateReductionInfo(
		data_access_id_t dataAccessId,
		DataAccessRegion const &accessRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, accessRegion, context);
	}

	//! The new reduction information is attached to the access.
	template <typename B = Backend>
	inline void exitAllocateReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const &reductionInfo,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, reductionInfo, context);
	}

	//! The access adopted compatible reduction information from a
	//! predecessor.
	template <typename B = Backend>
	inline void receivedCompatibleReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const &reductionInfo,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, reductionInfo, context);
	}

	//! The last access closing the reduction freed its information; the
	//! pointer only identifies it and must not be followed.
	template <typename B = Backend>
	inline void deallocatedReductionInfo(
		data_access_id_t dataAccessId,
		ReductionInfo const *reductionInfo,
		DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, dataAccessId, reductionInfo, originalRegion, context);
	}

	//! Bracket looking up the calling CPU's private storage for
	//! originalRegion.  No caller yet (the private storage is found inline).
	template <typename B = Backend>
	inline void enterRetrievePrivateReductionStorage(
		DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, originalRegion, context);
	}

	template <typename B = Backend>
	inline void exitRetrievePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, originalRegion, context);
	}

	//! Bracket giving a reduction slot that has none its private storage.
	template <typename B = Backend>
	inline void enterAllocatePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, context);
	}

	template <typename B = Backend>
	inline void exitAllocatePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, context);
	}

	//! Bracket running the task type's initialiser on private storage.
	template <typename B = Backend>
	inline void enterInitializePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, context);
	}

	template <typename B = Backend>
	inline void exitInitializePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, context);
	}

	//! Bracket combining one slot's private storage into originalRegion.
	template <typename B = Backend>
	inline void enterCombinePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, originalRegion, context);
	}

	template <typename B = Backend>
	inline void exitCombinePrivateReductionStorage(
		ReductionInfo const &reductionInfo,
		DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, reductionInfo, privateStorage, originalRegion, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachReductionsHook(Visitor &visit)
	{
		visit("enterAllocateReductionInfo", &enterAllocateReductionInfo<B>);
		visit("exitAllocateReductionInfo", &exitAllocateReductionInfo<B>);
		visit("receivedCompatibleReductionInfo", &receivedCompatibleReductionInfo<B>);
		visit("deallocatedReductionInfo", &deallocatedReductionInfo<B>);
		visit("enterRetrievePrivateReductionStorage", &enterRetrievePrivateReductionStorage<B>);
		visit("exitRetrievePrivateReductionStorage", &exitRetrievePrivateReductionStorage<B>);
		visit("enterAllocatePrivateReductionStorage", &enterAllocatePrivateReductionStorage<B>);
		visit("exitAllocatePrivateReductionStorage", &exitAllocatePrivateReductionStorage<B>);
		visit("enterInitializePrivateReductionStorage", &enterInitializePrivateReductionStorage<B>);
		visit("exitInitializePrivateReductionStorage", &exitInitializePrivateReductionStorage<B>);
		visit("enterCombinePrivateReductionStorage", &enterCombinePrivateReductionStorage<B>);
		visit("exitCombinePrivateReductionStorage", &exitCombinePrivateReductionStorage<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_REDUCTIONS_HPP
