#ifndef KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP
#define KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP

#include <cassert>

#include "DataAccess.hpp"
#include "tasks/Task.hpp"

namespace DataAccessRegistration {
	//! What one access object implies, derived from its status bits, kind,
	//! type, weakness, successor and the parents of the two tasks involved.
	//! A value: taken before and after a change, compared, dropped.  The
	//! caller holds the lock of the object's task; the parents read here
	//! never change while a task exists.
	struct DataAccessStatusEffects {
		bool _isRegistered;
		bool _isSatisfied;
		bool _enforcesDependency;

		bool _hasNext;
		bool _propagatesReadSatisfiabilityToNext;
		bool _propagatesWriteSatisfiabilityToNext;
		bool _propagatesConcurrentSatisfiabilityToNext;
		bool _propagatesCommutativeSatisfiabilityToNext;
		bool _propagatesReductionInfoToNext;
		bool _propagatesReductionSlotSetToNext;
		bool _makesNextTopmost;
		bool _propagatesTopLevel;
		bool _releasesCommutativeRegion;

		bool _propagatesReadSatisfiabilityToFragments;
		bool _propagatesWriteSatisfiabilityToFragments;
		bool _propagatesConcurrentSatisfiabilityToFragments;
		bool _propagatesCommutativeSatisfiabilityToFragments;
		bool _propagatesReductionInfoToFragments;
		bool _propagatesReductionSlotSetToFragments;

		bool _makesReductionOriginalStorageAvailable;
		bool _combinesReductionToPrivateStorage;
		bool _combinesReductionToOriginal;

		bool _linksBottomMapAccessesToNextAndInhibitsPropagation;

		bool _isRemovable;

		bool _triggersTaskwaitWorkflow;

		//! The snapshot of an object that did not exist: nothing.
		DataAccessStatusEffects() :
			_isRegistered(false), _isSatisfied(false), _enforcesDependency(false),
			_hasNext(false),
			_propagatesReadSatisfiabilityToNext(false), _propagatesWriteSatisfiabilityToNext(false),
			_propagatesConcurrentSatisfiabilityToNext(false), _propagatesCommutativeSatisfiabilityToNext(false),
			_propagatesReductionInfoToNext(false), _propagatesReductionSlotSetToNext(false),
			_makesNextTopmost(false), _propagatesTopLevel(false), _releasesCommutativeRegion(false),
			_propagatesReadSatisfiabilityToFragments(false), _propagatesWriteSatisfiabilityToFragments(false),
			_propagatesConcurrentSatisfiabilityToFragments(false), _propagatesCommutativeSatisfiabilityToFragments(false),
			_propagatesReductionInfoToFragments(false), _propagatesReductionSlotSetToFragments(false),
			_makesReductionOriginalStorageAvailable(false), _combinesReductionToPrivateStorage(false),
			_combinesReductionToOriginal(false),
			_linksBottomMapAccessesToNextAndInhibitsPropagation(false),
			_isRemovable(false), _triggersTaskwaitWorkflow(false)
		{
		}

		//! The task whose domain the object lives in.
		static inline Task *domainParentOf(const DataAccess *access)
		{
			Task *originator = access->getOriginator();
			assert(originator != nullptr);
			if ((access->getObjectType() == access_type) && (access->getType() != NO_ACCESS_TYPE))
				return originator->getParent();
			return originator;
		}

		//! The domain of the object's successor, from what was recorded when
		//! the link was made: the successor's task may be gone already.
		static inline Task *domainParentOfNext(const DataAccess *access)
		{
			const DataAccessLink &link = access->getNext();
			assert(link._task != nullptr);
			switch (link._objectType) {
				case access_type:
					return access->getNextTaskParent();
				case fragment_type:
				case taskwait_type:
				case top_level_sink_type:
					return link._task;
			}
			assert(false && "unknown object type");
			return nullptr;
		}

		DataAccessStatusEffects(const DataAccess *access)
		{
			const DataAccessObjectType kind = access->getObjectType();
			const DataAccessType type = access->getType();
			const bool weak = access->isWeak();
			const bool satisfied = access->satisfied();
			const bool complete = access->complete();
			const bool hasNext = access->hasNext();
			const bool receivedRI = access->receivedReductionInfo();
			const bool allocatedRI = access->allocatedReductionInfo();
			const bool receivedSlotSet = access->receivedReductionSlotSet();
			const bool hasSubaccesses = access->hasSubaccesses();

			assert((kind == access_type) || (kind == fragment_type) || (kind == taskwait_type) || (kind == top_level_sink_type));

			_isRegistered = access->isRegistered();
			_isSatisfied = satisfied;

			_enforcesDependency = !weak && !satisfied
				&& ((type != REDUCTION_ACCESS_TYPE) || (!receivedRI && !allocatedRI))
				&& (kind == access_type);

			_hasNext = hasNext;

			if (hasSubaccesses) {
				_propagatesReadSatisfiabilityToFragments = access->readSatisfied();
				_propagatesWriteSatisfiabilityToFragments = access->writeSatisfied();
				_propagatesConcurrentSatisfiabilityToFragments = access->concurrentSatisfied();
				_propagatesCommutativeSatisfiabilityToFragments = access->commutativeSatisfied();
				_propagatesReductionInfoToFragments = receivedRI;
				_propagatesReductionSlotSetToFragments = receivedSlotSet;
			} else {
				_propagatesReadSatisfiabilityToFragments = false;
				_propagatesWriteSatisfiabilityToFragments = false;
				_propagatesConcurrentSatisfiabilityToFragments = false;
				_propagatesCommutativeSatisfiabilityToFragments = false;
				_propagatesReductionInfoToFragments = false;
				_propagatesReductionSlotSetToFragments = false;
			}

			if (!hasNext) {
				_propagatesReadSatisfiabilityToNext = false;
				_propagatesWriteSatisfiabilityToNext = false;
				_propagatesConcurrentSatisfiabilityToNext = false;
				_propagatesCommutativeSatisfiabilityToNext = false;
				_propagatesReductionInfoToNext = false;
				_propagatesReductionSlotSetToNext = false;
			} else {
				assert(kind != taskwait_type);
				assert(kind != top_level_sink_type);

				const bool canPropRead = access->canPropagateReadSatisfiability();
				const bool canPropConcurrent = access->canPropagateConcurrentSatisfiability();
				const bool canPropCommutative = access->canPropagateCommutativeSatisfiability();
				const bool canPropRI = access->canPropagateReductionInfo();
				const bool hasRI = receivedRI || allocatedRI;

				if (hasSubaccesses) {
					assert(kind == access_type);
					_propagatesReadSatisfiabilityToNext = canPropRead && access->readSatisfied()
						&& ((type == READ_ACCESS_TYPE) || (type == NO_ACCESS_TYPE));
					_propagatesWriteSatisfiabilityToNext = false;
					_propagatesConcurrentSatisfiabilityToNext = canPropConcurrent && access->concurrentSatisfied()
						&& (type == CONCURRENT_ACCESS_TYPE);
					_propagatesCommutativeSatisfiabilityToNext = canPropCommutative && access->commutativeSatisfied()
						&& (type == COMMUTATIVE_ACCESS_TYPE);
					_propagatesReductionInfoToNext = canPropRI && hasRI
						&& (type != WRITE_ACCESS_TYPE) && (type != READWRITE_ACCESS_TYPE);
					_propagatesReductionSlotSetToNext = false;
				} else if (kind == fragment_type) {
					_propagatesReadSatisfiabilityToNext = canPropRead && access->readSatisfied();
					_propagatesWriteSatisfiabilityToNext = access->writeSatisfied();
					_propagatesConcurrentSatisfiabilityToNext = canPropConcurrent && access->concurrentSatisfied();
					_propagatesCommutativeSatisfiabilityToNext = canPropCommutative && access->commutativeSatisfied();
					_propagatesReductionInfoToNext = canPropRI && hasRI;
					_propagatesReductionSlotSetToNext = (type == REDUCTION_ACCESS_TYPE) && complete && receivedRI
						&& !access->closesReduction() && (allocatedRI || receivedSlotSet);
				} else {
					assert(kind == access_type);
					assert(!hasSubaccesses);
					_propagatesReadSatisfiabilityToNext = canPropRead && access->readSatisfied() && satisfied
						&& ((type == READ_ACCESS_TYPE) || (type == NO_ACCESS_TYPE) || complete);
					_propagatesWriteSatisfiabilityToNext = access->writeSatisfied() && complete && satisfied;
					_propagatesConcurrentSatisfiabilityToNext = canPropConcurrent && access->concurrentSatisfied() && satisfied
						&& ((type == CONCURRENT_ACCESS_TYPE) || complete);
					_propagatesCommutativeSatisfiabilityToNext = canPropCommutative && access->commutativeSatisfied()
						&& ((type == COMMUTATIVE_ACCESS_TYPE) || complete);
					_propagatesReductionInfoToNext = canPropRI && hasRI
						&& (((type != WRITE_ACCESS_TYPE) && (type != READWRITE_ACCESS_TYPE)) || complete);
					_propagatesReductionSlotSetToNext = (type == REDUCTION_ACCESS_TYPE) && complete
						&& !access->closesReduction() && (allocatedRI || receivedSlotSet);
				}
			}

			_makesReductionOriginalStorageAvailable = (kind == access_type) && allocatedRI && access->writeSatisfied();

			_combinesReductionToPrivateStorage = access->closesReduction() && !hasSubaccesses
				&& (allocatedRI || receivedSlotSet) && complete;

			_combinesReductionToOriginal = _combinesReductionToPrivateStorage && satisfied;

			// Every kind of satisfiability counts, not only read and write:
			// concurrent and commutative satisfiability may travel alone, in
			// an operation that another thread's drain still holds while the
			// sender's read and write satisfiability overtake it (its task made
			// ready by another access, run and ended).  Every object receives
			// all four in the end.
			_isRemovable = access->isTopmost()
				&& access->readSatisfied() && access->writeSatisfied()
				&& access->concurrentSatisfied() && access->commutativeSatisfied()
				&& receivedRI
				&& ((type != REDUCTION_ACCESS_TYPE) || allocatedRI || receivedSlotSet)
				&& complete
				&& (!access->isInBottomMap() || hasNext || (type == NO_ACCESS_TYPE)
					|| (kind == taskwait_type) || (kind == top_level_sink_type));

			_triggersTaskwaitWorkflow = (kind == taskwait_type)
				&& access->readSatisfied() && access->writeSatisfied()
				&& access->hasOutputLocation();

			Task *domainParent = domainParentOf(access);
			assert(domainParent != nullptr);
			if (_isRemovable && hasNext) {
				Task *nextDomainParent = domainParentOfNext(access);
				assert(nextDomainParent != nullptr);
				_makesNextTopmost = (domainParent == nextDomainParent);
			} else {
				_makesNextTopmost = false;
			}

			_propagatesTopLevel = access->isTopLevel() && hasNext
				&& (access->getOriginator()->getParent() == access->getNextTaskParent());

			// Only a task's own access hands its region back to the
			// scoreboard: its fragments and taskwait fragments cover the same
			// region of the same task, and completing them (at a taskwait,
			// while the body still runs) must not release it again.
			_releasesCommutativeRegion = (kind == access_type)
				&& (type == COMMUTATIVE_ACCESS_TYPE) && !weak && complete;

			_linksBottomMapAccessesToNextAndInhibitsPropagation = hasNext && complete && hasSubaccesses;
		}
	};
}

#endif // KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP
