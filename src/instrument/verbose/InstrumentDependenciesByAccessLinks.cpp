/*
 * Turns the steps in the life of a data access into log lines and hands out the numbers that tie
 * those lines together. The hooks that bring an access or fragment into being draw a number from
 * one atomic counter, log it and return it; the later hooks take such a number and only print it.
 * Following one number through the log thus shows its creation, upgrades, links, satisfaction and
 * removal. Automata messages have an area flag of their own, and the other lines share one.
 */
#include <atomic>

#include <InstrumentDependenciesByAccessLinks.hpp>

#include "InstrumentVerbose.hpp"
#include "InstrumentVerboseWords.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "hardware/places/MemoryPlace.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		//! Access numbers, from 1 on, handed out whatever the areas.
		//! Relaxed: they only need to be distinct.
		std::atomic<long int> _nextDataAccessId(1);

		// fetch_add returns the value before the increment, so the first call gives 1 and the
		// second 2. Counting up from 1 also keeps clear of -1, which means no access.
		inline data_access_id_t newDataAccessId()
		{
			return data_access_id_t(_nextDataAccessId.fetch_add(1, std::memory_order_relaxed));
		}

		inline long int numberOf(data_access_id_t const &id)
		{
			return id;
		}

		// The task in whose context the hook runs. It need not be the task the access belongs to,
		// which is why some hooks take an originator, target or sink task as well.
		inline long int triggerOf(InstrumentationContext const &context)
		{
			return context._taskId;
		}

		//! A line " <-> <what> <access> triggererTask:<task>".
		inline void accessEvent(char const *what, data_access_id_t const &dataAccessId, InstrumentationContext const &context)
		{
			logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
				os << " <-> " << what << " " << numberOf(dataAccessId) << " triggererTask:" << triggerOf(context);
			});
		}
	}

	template <>
	data_access_id_t createdDataAccess<Backend>(
		data_access_id_t *superAccessId, DataAccessType accessType, bool weak, DataAccessRegion const &region,
		bool readSatisfied, bool writeSatisfied, bool globallySatisfied, access_object_type_t objectType,
		task_id_t originatorTaskId, InstrumentationContext const &context
	) {
		// Drawn outside the lambda: were it drawn inside, a switched-off area would leave the
		// caller with no number, and its comparison with data_access_id_t() would treat the access
		// as unnumbered.
		data_access_id_t const id = newDataAccessId();
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> " << recordKindWord(objectType) << " " << numberOf(id);
			// A null pointer means there is no superaccess, and the part is left out. When present
			// it ends in a space, so the weak word below adds its own leading space only without
			// it: access 5 gives "5 superaccess:3 weak" or "5 weak".
			if (superAccessId != nullptr)
				os << " superaccess:" << numberOf(*superAccessId) << " ";
			if (weak)
				os << ((superAccessId != nullptr) ? "weak" : " weak");
			os << longTypeWord(accessType) << " " << region;
			// The three flags are tested one by one, so several words can follow each other: read
			// and write true with global false gives " read_safistied write_safistied". The word "
			// unsatisfied" needs all three to be false.
			if (readSatisfied)
				os << " read_safistied";
			if (writeSatisfied)
				os << " write_safistied";
			if (globallySatisfied)
				os << " safistied";
			if (!readSatisfied && !writeSatisfied && !globallySatisfied)
				os << " unsatisfied";
			os << " originator:" << (long int) originatorTaskId;
		});
		return id;
	}

	// An upgrade keeps the access's number. Weakness and type are both printed as old->new even if
	// one of them did not change, as in "noweak->noweak".
	template <>
	void upgradedDataAccess<Backend>(
		data_access_id_t &dataAccessId, DataAccessType previousAccessType, bool previousWeakness,
		DataAccessType newAccessType, bool newWeakness, bool becomesUnsatisfied,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> UpgradeDataAccess " << numberOf(dataAccessId) << " "
				<< (previousWeakness ? "weak" : "noweak") << "->" << (newWeakness ? "weak" : "noweak") << " "
				<< shortTypeWord(previousAccessType) << "->" << shortTypeWord(newAccessType);
			if (becomesUnsatisfied)
				os << " satisfied->unsatisfied";
			os << " triggererTask:" << triggerOf(context);
		});
	}

	// Also reports steps that fall short of global satisfaction: with globallySatisfied false the
	// line ends in " remains_unsatisfied". The trigger is the task of the context, the target is
	// passed separately, and the two may differ.
	template <>
	void dataAccessBecomesSatisfied<Backend>(
		data_access_id_t dataAccessId, bool globallySatisfied, task_id_t targetTaskId,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> DataAccessBecomesSatisfied " << numberOf(dataAccessId) << " triggererTask:" << triggerOf(context)
				<< " targetTask:" << (long int) targetTaskId << (globallySatisfied ? " +safistied" : " remains_unsatisfied");
		});
	}

	// The access keeps its number here and only its region is reported anew; compare
	// fragmentedDataAccess, which gives out a new number.
	template <>
	void modifiedDataAccessRegion<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &newRegion, InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> ModifiedDataAccessRegion " << numberOf(dataAccessId) << " newRegion:" << newRegion
				<< " triggererTask:" << triggerOf(context);
		});
	}

	// The line names both numbers, so a fragment can be traced back to its source: splitting
	// access 5 when the counter stands at 9 logs "FragmentedDataAccess 5 newFragment:9" and
	// returns 9.
	template <>
	data_access_id_t fragmentedDataAccess<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &newRegion, InstrumentationContext const &context
	) {
		data_access_id_t const id = newDataAccessId();
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> FragmentedDataAccess " << numberOf(dataAccessId) << " newFragment:" << numberOf(id)
				<< " newRegion:" << newRegion << " triggererTask:" << triggerOf(context);
		});
		return id;
	}

	// Subaccess fragments draw from the same counter as accesses and plain fragments, so a number
	// alone tells which one a line is about.
	template <>
	data_access_id_t createdDataSubaccessFragment<Backend>(
		data_access_id_t dataAccessId, InstrumentationContext const &context
	) {
		data_access_id_t const id = newDataAccessId();
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> CreatedDataSubaccessFragment " << numberOf(dataAccessId) << " newSubaccessFragment:" << numberOf(id)
				<< " triggererTask:" << triggerOf(context);
		});
		return id;
	}

	template <>
	void completedDataAccess<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		accessEvent("CompletedDataAccess", dataAccessId, context);
	}

	template <>
	void dataAccessBecomesRemovable<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		accessEvent("DataAccessBecomesRemovable", dataAccessId, context);
	}

	// Removal gives no number back to the counter, so lines about a removed access are not mixed
	// up with those of a later one.
	template <>
	void removedDataAccess<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context)
	{
		accessEvent("RemoveDataAccess", dataAccessId, context);
	}

	// The sink's own access number is not passed, so the sink is described by its kind and task.
	// The words "from Task:" belong to the sink, not to the source: "4 -> <kind> from Task:7"
	// links access 4 to something of task 7.
	template <>
	void linkedDataAccesses<Backend>(
		data_access_id_t &sourceAccessId, task_id_t sinkTaskId, access_object_type_t sinkObjectType,
		DataAccessRegion const &region, bool direct, bool, InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> LinkDataAccesses " << numberOf(sourceAccessId) << " -> " << linkKindWord(sinkObjectType)
				<< " from Task:" << (long int) sinkTaskId << " [" << region << "]"
				<< (direct ? " direct" : " indirect") << " triggererTask:" << triggerOf(context);
		});
	}

	// Carries no region, unlike the link line. To pair the two, match the source number, the
	// sink's kind and task, and direct or indirect.
	template <>
	void unlinkedDataAccesses<Backend>(
		data_access_id_t sourceAccessId, task_id_t sinkTaskId, access_object_type_t sinkObjectType, bool direct,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> UnlinkDataAccesses " << numberOf(sourceAccessId) << " -> " << linkKindWord(sinkObjectType)
				<< " from Task:" << (long int) sinkTaskId << (direct ? " direct" : " indirect")
				<< " triggererTask:" << triggerOf(context);
		});
	}

	// Reads as access, then old->new superaccess: "8 3->5" says that access 8 moved from
	// superaccess 3 to 5. An identifier that holds no access prints as -1.
	template <>
	void reparentedDataAccess<Backend>(
		data_access_id_t &oldSuperAccessId, data_access_id_t &newSuperAccessId, data_access_id_t &dataAccessId,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> ReplaceSuperAccess " << numberOf(dataAccessId) << " " << numberOf(oldSuperAccessId) << "->"
				<< numberOf(newSuperAccessId) << " triggererTask:" << triggerOf(context);
		});
	}

	// The long name comes first and the short one in parentheses, the reverse of the parameter
	// order.
	template <>
	void newDataAccessProperty<Backend>(
		data_access_id_t dataAccessId, char const *shortPropertyName, char const *longPropertyName,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			os << " <-> DataAccessNewProperty " << numberOf(dataAccessId) << " " << longPropertyName << " ("
				<< shortPropertyName << ") triggererTask:" << triggerOf(context);
		});
	}

	template <>
	void newDataAccessLocation<Backend>(
		data_access_id_t dataAccessId, MemoryPlace const *newLocation, InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccessLinks, context, [&](std::ostream &os) {
			// Read satisfaction without a known location reports none: an
			// index no memory place has and no device.
			os << " <-> DataAccessNewLocation " << numberOf(dataAccessId) << " MemoryPlaceId:"
				<< ((newLocation != nullptr) ? newLocation->getIndex() : -1)
				<< " type:" << ((newLocation != nullptr) ? deviceWord(newLocation->getType()) : "unknown")
				<< " triggererTask:" << triggerOf(context);
		});
	}

	// Depends on its own flag, so these lines can be logged without the other access lines, or
	// left out while those are on. No triggering task is printed, although the context still goes
	// to logIf.
	template <>
	void automataMessage<Backend>(
		data_access_id_t &dataAccessIdFrom, data_access_id_t &dataAccessIdTo, uint32_t flags, uint32_t oldFlags,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesAutomataMessages, context, [&](std::ostream &os) {
			os << " <-> AutomataMessage From:" << numberOf(dataAccessIdFrom) << " To:" << numberOf(dataAccessIdTo)
				<< " Flags:";
			hexFlags(os, flags);
			os << " Was:";
			hexFlags(os, oldFlags);
		});
	}
}
