/*
 * Holds the state of one access object: region, successor link, reduction data, locations and a
 * set of status bits that record what has arrived and what may be passed on. The setters change
 * only this object and report some changes to the instrumentation; they send nothing to other
 * objects. A caller that wants a change to take effect therefore compares the state before and
 * after a group of setter calls and acts on the difference. An object starts without a successor
 * and gets one through setNext. It has to be marked as discounted before it is destroyed.
 */
#ifndef KORDO_DATA_ACCESS_HPP
#define KORDO_DATA_ACCESS_HPP

#include <bitset>
#include <cassert>
#include <cstdint>

#include <boost/dynamic_bitset.hpp>

#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "DataAccessAccounting.hpp"
#include "DataAccessLink.hpp"
#include "DataAccessObjectType.hpp"
#include "ReductionInfo.hpp"
#include "dependencies/DataAccessBase.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class MemoryPlace;

typedef int reduction_type_and_operator_index_t;
typedef int reduction_index_t;

//! Carried by every access that is not a reduction.
static constexpr reduction_type_and_operator_index_t no_reduction_type_and_operator = 2147483647;
// Both sentinels are the largest 32-bit signed value, so a real index must never reach it.
static constexpr reduction_index_t no_reduction_index = 2147483647;

//! One access object: a task's own access, an access fragment, a taskwait
//! fragment or a top-level sink, over one region.
//!
//! Every field is read and written only under the access lock of the
//! originator (or before the originator is linked, when no other thread can
//! reach it).  The status bits are the object's whole propagation state; the
//! status-effect rules derive what the object implies from them.
struct DataAccess : protected DataAccessBase {
	friend struct TaskDataAccessLinkingArtifacts;

	// Positions in status_t, not masks: they are used as _status[BIT]. The meaning of a
	// combination of bits is worked out elsewhere, in satisfied() and in the status effects.
	enum status_bit_coding {
		REGISTERED_BIT = 0,
		COMPLETE_BIT,
		READ_SATISFIED_BIT,
		WRITE_SATISFIED_BIT,
		CONCURRENT_SATISFIED_BIT,
		COMMUTATIVE_SATISFIED_BIT,
		RECEIVED_REDUCTION_INFO_BIT,
		ALLOCATED_REDUCTION_INFO_BIT,
		RECEIVED_SLOT_SET_BIT,
		CLOSES_REDUCTION_BIT,
		// The four inhibited bits are stored negated, so an all-zero status means that everything
		// may be propagated. Their getters turn the value round again.
		READ_SATISFIABILITY_PROPAGATION_INHIBITED_BIT,
		CONCURRENT_SATISFIABILITY_PROPAGATION_INHIBITED_BIT,
		COMMUTATIVE_SATISFIABILITY_PROPAGATION_INHIBITED_BIT,
		REDUCTION_INFO_PROPAGATION_INHIBITED_BIT,
		HAS_SUBACCESSES_BIT,
		IN_BOTTOM_MAP_BIT,
		TOPMOST_BIT,
		TOP_LEVEL_BIT,
		IS_REACHABLE_BIT,
		HAS_BEEN_DISCOUNTED_BIT,
		// Must stay last, because its value is the number of bits before it (now 20) and gives
		// status_t its width.
		TOTAL_STATUS_BITS
	};

	typedef std::bitset<TOTAL_STATUS_BITS> status_t;
	// Bit i is set when the access belongs to symbol i, so symbols from 64 upwards cannot be
	// represented.
	typedef std::bitset<64> symbols_t;
	// Its width carries meaning: size() == 0 marks the absence of a slot set, while a set with a
	// size and no bits is present but names no slot.
	typedef boost::dynamic_bitset<unsigned long, TemplateAllocator<unsigned long>> reduction_slot_set_t;

private:
	DataAccessObjectType _objectType;
	DataAccessRegion _region;
	status_t _status;
	DataAccessLink _next;
	//! The parent of _next's task and that task's instrumentation
	//! identifier, taken when the link is made: the successor may be gone by
	//! the time this object is done, and only these two were ever needed of
	//! it afterwards.  The parent is compared, never followed.
	Task *_nextTaskParent;
	Instrument::task_id_t _nextInstrumentationTaskId;
	reduction_type_and_operator_index_t _reductionTypeAndOperatorIndex;
	symbols_t _symbols;
	reduction_index_t _reductionIndex;
	//! The reduction this access allocated or joined.
	ReductionInfo *_reductionInfo;
	//! The reduction state that arrived from the predecessor.
	ReductionInfo *_previousReductionInfo;
	//! One bit per reduction slot; empty for non-reductions.
	reduction_slot_set_t _reductionSlotSet;
	//! Where the data is once read-satisfied.
	const MemoryPlace *_location;
	//! Where a taskwait wants the data.
	const MemoryPlace *_outputLocation;

	// Looked up at each report, so that an event is attributed to the thread making the change and
	// not to the one that created the object.
	static inline Instrument::InstrumentationContext context()
	{
		return Instrument::ThreadInstrumentationContext::getCurrent();
	}

	inline void reportProperty(const char *shortName, const char *longName)
	{
		Instrument::newDataAccessProperty(_instrumentationId, shortName, longName, context());
	}

public:
	// The object gets no successor and no reduction state here, whatever its type. It is neither
	// registered nor in a map unless the status passed in says so, and putting it into a map is
	// left to the caller.
	DataAccess(
		DataAccessObjectType objectType,
		DataAccessType type,
		bool weak,
		Task *originator,
		DataAccessRegion region,
		reduction_type_and_operator_index_t reductionTypeAndOperatorIndex,
		reduction_index_t reductionIndex,
		const MemoryPlace *location,
		const MemoryPlace *outputLocation,
		Instrument::data_access_id_t instrumentationId,
		status_t status,
		DataAccessLink next) :
		DataAccessBase(type, weak, originator, instrumentationId),
		_objectType(objectType),
		_region(region),
		_status(status),
		_next(next),
		_nextTaskParent(nullptr),
		_nextInstrumentationTaskId(),
		_reductionTypeAndOperatorIndex(reductionTypeAndOperatorIndex),
		_symbols(),
		_reductionIndex(reductionIndex),
		_reductionInfo(nullptr),
		_previousReductionInfo(nullptr),
		_reductionSlotSet(),
		_location(location),
		_outputLocation(outputLocation)
	{
		assert(originator != nullptr);
		// A successor is only given through setNext, which records its parent.
		assert(next._task == nullptr);
		// Only a reduction gets a set with a width. Later code tests size() > 0 to decide whether
		// there are slots to copy or merge, so other types have to keep the empty set.
		if (type == REDUCTION_ACCESS_TYPE)
			_reductionSlotSet.resize(ReductionInfo::getMaxSlots());
		DataAccessAccounting::created();
	}

	//! Same status, next link, reduction data and locations; no symbols, no
	//! identifier, not linked in any map.
	DataAccess(const DataAccess &other) :
		DataAccessBase(other),
		_objectType(other._objectType),
		_region(other._region),
		_status(other._status),
		_next(other._next),
		_nextTaskParent(other._nextTaskParent),
		_nextInstrumentationTaskId(other._nextInstrumentationTaskId),
		_reductionTypeAndOperatorIndex(other._reductionTypeAndOperatorIndex),
		_symbols(),
		_reductionIndex(other._reductionIndex),
		_reductionInfo(other._reductionInfo),
		_previousReductionInfo(other._previousReductionInfo),
		_reductionSlotSet(other._reductionSlotSet),
		_location(other._location),
		_outputLocation(other._outputLocation)
	{
		// A copy is a live object of its own, and its destructor will count it down again.
		DataAccessAccounting::created();
	}

	// Only an object that has gone through markAsDiscounted may be destroyed; otherwise its task
	// would still count it among its removal blockers.
	~DataAccess()
	{
		assert(hasBeenDiscounted());
		Instrument::removedDataAccess(_instrumentationId, context());
		DataAccessAccounting::destroyed();
	}

	// Plain getters.

	inline DataAccessObjectType getObjectType() const
	{
		return _objectType;
	}

	inline DataAccessType getType() const
	{
		return _type;
	}

	inline bool isWeak() const
	{
		return _weak;
	}

	inline Task *getOriginator() const
	{
		return _originator;
	}

	inline const status_t &getStatus() const
	{
		return _status;
	}

	inline const DataAccessRegion &getAccessRegion() const
	{
		return _region;
	}

	inline const DataAccessLink &getNext() const
	{
		return _next;
	}

	inline const MemoryPlace *getLocation() const
	{
		return _location;
	}

	inline const MemoryPlace *getOutputLocation() const
	{
		return _outputLocation;
	}

	inline reduction_type_and_operator_index_t getReductionTypeAndOperatorIndex() const
	{
		return _reductionTypeAndOperatorIndex;
	}

	inline reduction_index_t getReductionIndex() const
	{
		return _reductionIndex;
	}

	inline ReductionInfo *getReductionInfo() const
	{
		return _reductionInfo;
	}

	inline ReductionInfo *getPreviousReductionInfo() const
	{
		return _previousReductionInfo;
	}

	// Gives write access so that slot sets can be merged in place; setReductionSlotSet refuses to
	// replace a set that already has bits.
	inline reduction_slot_set_t &getReductionSlotSet()
	{
		return _reductionSlotSet;
	}

	inline const reduction_slot_set_t &getReductionSlotSet() const
	{
		return _reductionSlotSet;
	}

	inline Instrument::data_access_id_t &getInstrumentationId()
	{
		return _instrumentationId;
	}

	inline symbols_t getSymbols() const
	{
		return _symbols;
	}

	// The index is not checked, so symbol must lie between 0 and 63; translateReductionAddresses
	// limits its loop for this reason.
	inline bool isInSymbol(int symbol) const
	{
		return _symbols[symbol];
	}

	// Adds to the symbols already present, so an access named through several symbols keeps them
	// all.
	inline void addToSymbols(const symbols_t &symbols)
	{
		_symbols |= symbols;
	}

	// Setters.

	//! next's task must be alive here; nextTaskParent is its parent and
	//! nextInstrumentationTaskId its identifier.
	inline void setNext(DataAccessLink next, Task *nextTaskParent, const Instrument::task_id_t &nextInstrumentationTaskId)
	{
		_next = next;
		_nextTaskParent = nextTaskParent;
		_nextInstrumentationTaskId = nextInstrumentationTaskId;
	}

	inline Task *getNextTaskParent() const
	{
		return _nextTaskParent;
	}

	inline const Instrument::task_id_t &getNextInstrumentationTaskId() const
	{
		return _nextInstrumentationTaskId;
	}

	inline void setOutputLocation(const MemoryPlace *location)
	{
		_outputLocation = location;
	}

	// Reports every call, a null location included. setReadSatisfied goes through here, so the
	// location and the read bit are set together.
	inline void setLocation(const MemoryPlace *location)
	{
		_location = location;
		Instrument::newDataAccessLocation(_instrumentationId, location, context());
	}

	inline void setAccessRegion(const DataAccessRegion &region)
	{
		_region = region;
		// An object that still has the default identifier has not been announced, so there is
		// nothing whose region could be reported as modified.
		if (_instrumentationId != Instrument::data_access_id_t())
			Instrument::modifiedDataAccessRegion(_instrumentationId, region, context());
	}

	// Announces the object with its present type, weakness and region, so these must be set first.
	// The cast below relies on DataAccessObjectType having the same values as the
	// instrumentation's type.
	inline void setNewInstrumentationId(const Instrument::task_id_t &taskId)
	{
		_instrumentationId = Instrument::createdDataAccess(
			nullptr, _type, _weak, _region, false, false, false,
			(Instrument::access_object_type_t) _objectType, taskId, context());
	}

	// Derives the piece's identifier from that of the object it was cut from. The region is
	// reported as it stands, so it must already be the piece's own.
	inline void setUpNewFragment(Instrument::data_access_id_t originalId)
	{
		_instrumentationId = Instrument::fragmentedDataAccess(originalId, _region, context());
	}

	//! Stores the new weakness and type; false (and no report) when they
	//! equal the current ones.
	inline bool upgrade(bool newWeak, DataAccessType newType)
	{
		if ((newWeak == _weak) && (newType == _type))
			return false;

		DataAccessType oldType = _type;
		bool oldWeak = _weak;
		// Taken before the type is overwritten, since satisfied() chooses the bits to test by
		// _type.
		bool wasSatisfied = satisfied();

		_weak = newWeak;
		_type = newType;

		// The sixth argument tells whether the upgrade lost satisfaction. A read access with only
		// the read bit is satisfied; as READWRITE_ACCESS_TYPE it needs the write bit too, so
		// wasSatisfied is true, satisfied() is false and true is reported.
		Instrument::upgradedDataAccess(_instrumentationId, oldType, oldWeak, newType, newWeak, wasSatisfied && !satisfied(), context());
		return true;
	}

	// Can be set once only, and only on a reduction; the getter therefore returns null for every
	// other type.
	inline void setReductionInfo(ReductionInfo *reductionInfo)
	{
		assert(_reductionInfo == nullptr);
		assert(_type == REDUCTION_ACCESS_TYPE);
		_reductionInfo = reductionInfo;
	}

	// Unlike setReductionInfo this accepts any access type, because the predecessor's state also
	// travels through accesses that do not join the reduction.
	inline void setPreviousReductionInfo(ReductionInfo *reductionInfo)
	{
		assert(_previousReductionInfo == nullptr);
		_previousReductionInfo = reductionInfo;
	}

	inline void setReductionSlotSet(const reduction_slot_set_t &slotSet)
	{
		// none() holds for the empty set and for one that has a width but no bits, so the set made
		// by the constructor may be replaced, width included.
		assert(_reductionSlotSet.none());
		_reductionSlotSet = slotSet;
	}

	//! Widens the set when blocked tasks made more slots than it has bits.
	inline void setReductionAccessedSlot(size_t slotIndex)
	{
		ReductionInfo::setSlot(_reductionSlotSet, slotIndex);
	}

	// Status bits.

	inline bool isRegistered() const
	{
		return _status[REGISTERED_BIT];
	}

	// As with the other one-way setters below, the assertion makes a second setting of the same
	// bit show up in checked builds. A satisfiability that arrives twice over one region is caught
	// in this way.
	inline void setRegistered()
	{
		assert(!isRegistered());
		_status[REGISTERED_BIT] = true;
	}

	// Meant for a fresh copy of a registered object: the copy drops the bit so that it can go
	// through its own registration and be counted separately.
	inline void clearRegistered()
	{
		_status[REGISTERED_BIT] = false;
	}

	inline bool complete() const
	{
		return _status[COMPLETE_BIT];
	}

	inline void setComplete()
	{
		assert(!complete());
		_status[COMPLETE_BIT] = true;
		Instrument::completedDataAccess(_instrumentationId, context());
	}

	inline bool readSatisfied() const
	{
		return _status[READ_SATISFIED_BIT];
	}

	// With the default null location the object is read-satisfied but has no location. Forwarding
	// read satisfiability later asserts that there is one.
	inline void setReadSatisfied(const MemoryPlace *location = nullptr)
	{
		assert(!readSatisfied());
		_status[READ_SATISFIED_BIT] = true;
		setLocation(location);
		reportProperty("RSat", "Read Satisfied");
	}

	inline bool writeSatisfied() const
	{
		return _status[WRITE_SATISFIED_BIT];
	}

	inline void setWriteSatisfied()
	{
		assert(!writeSatisfied());
		_status[WRITE_SATISFIED_BIT] = true;
		reportProperty("WSat", "Write Satisfied");
	}

	inline bool concurrentSatisfied() const
	{
		return _status[CONCURRENT_SATISFIED_BIT];
	}

	inline void setConcurrentSatisfied()
	{
		assert(!concurrentSatisfied());
		_status[CONCURRENT_SATISFIED_BIT] = true;
		reportProperty("ConSat", "Concurrent Satisfied");
	}

	inline bool commutativeSatisfied() const
	{
		return _status[COMMUTATIVE_SATISFIED_BIT];
	}

	inline void setCommutativeSatisfied()
	{
		assert(!commutativeSatisfied());
		_status[COMMUTATIVE_SATISFIED_BIT] = true;
		reportProperty("CommSat", "Commutative Satisfied");
	}

	// Says that the predecessor's reduction state has arrived, even if that state was null. Test
	// this bit and not the pointer to know whether it is still awaited.
	inline bool receivedReductionInfo() const
	{
		return _status[RECEIVED_REDUCTION_INFO_BIT];
	}

	inline void setReceivedReductionInfo()
	{
		assert(!receivedReductionInfo());
		_status[RECEIVED_REDUCTION_INFO_BIT] = true;
		reportProperty("RIRec", "ReductionInfo Received");
	}

	// Set when the access built its own reduction state, as opposed to joining the one that
	// arrived. Such an access need not wait for its predecessor's state or slots.
	inline bool allocatedReductionInfo() const
	{
		return _status[ALLOCATED_REDUCTION_INFO_BIT];
	}

	inline void setAllocatedReductionInfo()
	{
		assert(_type == REDUCTION_ACCESS_TYPE);
		assert(!allocatedReductionInfo());
		_status[ALLOCATED_REDUCTION_INFO_BIT] = true;
		reportProperty("RIAlloc", "ReductionInfo Allocated");
	}

	inline bool receivedReductionSlotSet() const
	{
		return _status[RECEIVED_SLOT_SET_BIT];
	}

	inline void setReceivedReductionSlotSet()
	{
		assert(!receivedReductionSlotSet());
		_status[RECEIVED_SLOT_SET_BIT] = true;
		reportProperty("RSetRec", "Reduction Set Received");
	}

	inline bool closesReduction() const
	{
		return _status[CLOSES_REDUCTION_BIT];
	}

	inline void setClosesReduction()
	{
		assert(_type == REDUCTION_ACCESS_TYPE);
		assert(!closesReduction());
		_status[CLOSES_REDUCTION_BIT] = true;
		reportProperty("Rc", "Closes Reduction");
	}

	inline bool canPropagateReadSatisfiability() const
	{
		return !_status[READ_SATISFIABILITY_PROPAGATION_INHIBITED_BIT];
	}

	// Sets the negated bit. There is no call to allow the propagation again, and the same holds
	// for the three similar methods below.
	inline void unsetCanPropagateReadSatisfiability()
	{
		assert(canPropagateReadSatisfiability());
		_status[READ_SATISFIABILITY_PROPAGATION_INHIBITED_BIT] = true;
	}

	inline bool canPropagateConcurrentSatisfiability() const
	{
		return !_status[CONCURRENT_SATISFIABILITY_PROPAGATION_INHIBITED_BIT];
	}

	inline void unsetCanPropagateConcurrentSatisfiability()
	{
		assert(canPropagateConcurrentSatisfiability());
		_status[CONCURRENT_SATISFIABILITY_PROPAGATION_INHIBITED_BIT] = true;
	}

	inline bool canPropagateCommutativeSatisfiability() const
	{
		return !_status[COMMUTATIVE_SATISFIABILITY_PROPAGATION_INHIBITED_BIT];
	}

	inline void unsetCanPropagateCommutativeSatisfiability()
	{
		assert(canPropagateCommutativeSatisfiability());
		_status[COMMUTATIVE_SATISFIABILITY_PROPAGATION_INHIBITED_BIT] = true;
	}

	inline bool canPropagateReductionInfo() const
	{
		return !_status[REDUCTION_INFO_PROPAGATION_INHIBITED_BIT];
	}

	inline void unsetCanPropagateReductionInfo()
	{
		assert(canPropagateReductionInfo());
		_status[REDUCTION_INFO_PROPAGATION_INHIBITED_BIT] = true;
	}

	inline bool hasSubaccesses() const
	{
		return _status[HAS_SUBACCESSES_BIT];
	}

	inline void setHasSubaccesses()
	{
		assert(!hasSubaccesses());
		_status[HAS_SUBACCESSES_BIT] = true;
	}

	// One of the few bits that can go back to false, as can the bottom-map bit below.
	inline void unsetHasSubaccesses()
	{
		assert(hasSubaccesses());
		_status[HAS_SUBACCESSES_BIT] = false;
	}

	inline bool isInBottomMap() const
	{
		return _status[IN_BOTTOM_MAP_BIT];
	}

	inline void setInBottomMap()
	{
		assert(!isInBottomMap());
		_status[IN_BOTTOM_MAP_BIT] = true;
	}

	inline void unsetInBottomMap()
	{
		assert(isInBottomMap());
		_status[IN_BOTTOM_MAP_BIT] = false;
	}

	inline bool isTopmost() const
	{
		return _status[TOPMOST_BIT];
	}

	inline void setTopmost()
	{
		assert(!isTopmost());
		_status[TOPMOST_BIT] = true;
		reportProperty("T", "Topmost");
	}

	inline bool isTopLevel() const
	{
		return _status[TOP_LEVEL_BIT];
	}

	inline void setTopLevel()
	{
		assert(!isTopLevel());
		_status[TOP_LEVEL_BIT] = true;
	}

	inline bool isReachable() const
	{
		return _status[IS_REACHABLE_BIT];
	}

	inline void setReachable()
	{
		assert(!isReachable());
		_status[IS_REACHABLE_BIT] = true;
	}

	inline bool hasBeenDiscounted() const
	{
		return _status[HAS_BEEN_DISCOUNTED_BIT];
	}

	// Called when the object stops counting as a removal blocker. From then on it must not be
	// split or upgraded, and it may be destroyed.
	inline void markAsDiscounted()
	{
		assert(!hasBeenDiscounted());
		_status[HAS_BEEN_DISCOUNTED_BIT] = true;
		Instrument::dataAccessBecomesRemovable(_instrumentationId, context());
	}

	// Derived queries.

	inline bool satisfied() const
	{
		// Each type waits only for the kind of satisfiability it needs, so a change of _type can
		// change the answer without any bit changing.
		switch (_type) {
			case READ_ACCESS_TYPE:
				return readSatisfied();
			case CONCURRENT_ACCESS_TYPE:
				return concurrentSatisfied();
			case COMMUTATIVE_ACCESS_TYPE:
				return commutativeSatisfied();
			case REDUCTION_ACCESS_TYPE:
				// A reduction needs the region and a place for its slots. Either it allocated its
				// own state, or it must have both the predecessor's state and its slot set; one of
				// the two is not enough.
				return writeSatisfied() && (allocatedReductionInfo() || (receivedReductionInfo() && receivedReductionSlotSet()));
			default:
				// Covers the writing types and NO_ACCESS_TYPE: the read bit alone does not satisfy
				// them.
				return readSatisfied() && writeSatisfied();
		}
	}

	inline bool hasNext() const
	{
		return _next._task != nullptr;
	}

	inline bool hasLocation() const
	{
		return _location != nullptr;
	}

	inline bool hasOutputLocation() const
	{
		return _outputLocation != nullptr;
	}

	//! Starts this new object where other stands.
	inline void inheritFragmentStatus(const DataAccess *other)
	{
		// The bits are copied through the setters, which report them and assert that they were
		// clear, so this object must be fresh. Registration, links, inhibited propagation,
		// bottom-map and topmost state are not taken over.
		if (other->readSatisfied())
			setReadSatisfied(other->getLocation());
		if (other->writeSatisfied())
			setWriteSatisfied();
		if (other->concurrentSatisfied())
			setConcurrentSatisfied();
		if (other->commutativeSatisfied())
			setCommutativeSatisfied();
		if (other->receivedReductionInfo()) {
			setReceivedReductionInfo();
			setPreviousReductionInfo(other->getPreviousReductionInfo());
		}
		if (other->getReductionInfo() != nullptr)
			setReductionInfo(other->getReductionInfo());
		if (other->allocatedReductionInfo()) {
			// The state pointer was copied just above, since an allocated state without a pointer
			// would break the users of this bit.
			assert(other->getReductionInfo() != nullptr);
			setAllocatedReductionInfo();
		}
		if (other->receivedReductionSlotSet())
			setReceivedReductionSlotSet();
		// Replaces the blank set made by the constructor and takes over the other's width, which
		// may be larger.
		if (other->getReductionSlotSet().size() > 0)
			setReductionSlotSet(other->getReductionSlotSet());
		if (other->complete())
			setComplete();
	}
};

#endif // KORDO_DATA_ACCESS_HPP
