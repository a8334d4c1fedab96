/*
 * Logs the stages of a reduction: allocating its ReductionInfo, passing it to a compatible access,
 * retrieving, allocating, initializing and combining private storage, and freeing the info. Stages
 * with a duration have an enter line (-->) and an exit line (<--), single events one line (<->).
 * The address of the ReductionInfo joins the lines of one reduction wherever the hook receives it,
 * and the triggering task helps to pair lines that other threads interleave. One flag governs them
 * all.
 */
#include <InstrumentReductions.hpp>

#include "InstrumentVerbose.hpp"
#include "dependencies/linear-regions-fragmented/ReductionInfo.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		// The unnamed namespace keeps this helper local, so it does not clash with the one of the
		// same name among the access link hooks.
		inline long int triggerOf(InstrumentationContext const &context)
		{
			return context._taskId;
		}

		//! "<private storage> reductionInfo:<address> region:<region>
		//! triggererTask:<task>", the tail of the private-storage lines.
		inline void privateStorageTail(
			std::ostream &os, ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
			DataAccessRegion const &region, InstrumentationContext const &context
		) {
			os << privateStorage << " reductionInfo:" << (void const *) &reductionInfo << " region:" << region
				<< " triggererTask:" << triggerOf(context);
		}
	}

	// No ReductionInfo is passed yet, so the line has only the region and the access number. Match
	// that number with the exit line to learn the address.
	template <>
	void enterAllocateReductionInfo<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &accessRegion, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " --> EnterAllocateReductionInfo " << " region: " << accessRegion
				<< " dataAccess:" << (long int) dataAccessId << " triggererTask:" << triggerOf(context);
		});
	}

	// The region is read from reductionInfo itself, which must therefore be fully built by the
	// time this hook is called.
	template <>
	void exitAllocateReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const &reductionInfo, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-- ExitAllocateReductionInfo " << (void const *) &reductionInfo
				<< " region: " << reductionInfo.getOriginalRegion()
				<< " dataAccess:" << (long int) dataAccessId << " triggererTask:" << triggerOf(context);
		});
	}

	// No allocation is reported here: the access receives an existing info, whose address can be
	// looked up in an earlier ExitAllocateReductionInfo line.
	template <>
	void receivedCompatibleReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const &reductionInfo, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-> ReceivedCompatibleReductionInfo " << (void const *) &reductionInfo
				<< " region: " << reductionInfo.getOriginalRegion()
				<< " dataAccess:" << (long int) dataAccessId << " triggererTask:" << triggerOf(context);
		});
	}

	// The region comes as an argument because it can no longer be read from the info. Later
	// allocations may reuse the address, so it identifies one info only up to this line.
	template <>
	void deallocatedReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const *reductionInfo, DataAccessRegion const &originalRegion,
		InstrumentationContext const &context
	) {
		// reductionInfo is freed already: only its value is printed.
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-> DeallocatedReductionInfo " << (void const *) reductionInfo << " region:" << originalRegion
				<< " dataAccess:" << (long int) dataAccessId << " triggererTask:" << triggerOf(context);
		});
	}

	// Neither the info nor the storage is passed at this point; the exit line supplies both.
	template <>
	void enterRetrievePrivateReductionStorage<Backend>(
		DataAccessRegion const &originalRegion, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " --> EnterRetrievePrivateReductionStorage " << " region:" << originalRegion
				<< " triggererTask:" << triggerOf(context);
		});
	}

	// Prints the region given by the caller, whereas the allocate and initialize hooks print the
	// info's getOriginalRegion(). The two can differ for the same info.
	template <>
	void exitRetrievePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-- ExitRetrievePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, originalRegion, context);
		});
	}

	// The storage has no address to show yet, so only the info and its region are printed.
	template <>
	void enterAllocatePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " --> EnterAllocatePrivateReductionStorage " << " reductionInfo:" << (void const *) &reductionInfo
				<< " region:" << reductionInfo.getOriginalRegion() << " triggererTask:" << triggerOf(context);
		});
	}

	template <>
	void exitAllocatePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-- ExitAllocatePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, reductionInfo.getOriginalRegion(), context);
		});
	}

	// The storage exists by now and appears in both the enter and the exit line, which lets them
	// be paired even when one info has several private storages.
	template <>
	void enterInitializePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " --> EnterInitializePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, reductionInfo.getOriginalRegion(), context);
		});
	}

	template <>
	void exitInitializePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-- ExitInitializePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, reductionInfo.getOriginalRegion(), context);
		});
	}

	// As with retrieval, the region is the caller's and not the info's own.
	template <>
	void enterCombinePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " --> EnterCombinePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, originalRegion, context);
		});
	}

	// Takes the same arguments as the enter hook, so the two lines match from the storage onwards
	// when the caller passes the same values.
	template <>
	void exitCombinePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context
	) {
		logIf(_verboseReductions, context, [&](std::ostream &os) {
			os << " <-- ExitCombinePrivateReductionStorage ";
			privateStorageTail(os, reductionInfo, privateStorage, originalRegion, context);
		});
	}
}
