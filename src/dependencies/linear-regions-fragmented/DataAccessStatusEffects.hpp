#ifndef KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP
#define KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP

#include <cassert>
#include <cstdint>

#include "DataAccess.hpp"
#include "tasks/Task.hpp"

namespace DataAccessRegistration {
	namespace StatusEffectsTraits {
		//! What the rules need of an object's kind, type and weakness, which
		//! never change while it is registered (an upgrade happens before),
		//! looked up in one table instead of tested rule by rule at every
		//! snapshot.
		struct Traits {
			//! The status bits whose presence makes the object satisfied
			//! (reductions have a rule of their own).
			uint32_t _satisfiedBits;
			//! The satisfiabilities it passes on before it completes.
			uint32_t _ownKinds;
			uint8_t _flags;
		};

		enum trait_bit : uint8_t {
			//! A strong access of a task: may hold the task back.
			T_MAY_ENFORCE = 1u << 0,
			T_REDUCTION = 1u << 1,
			//! Write or readwrite.
			T_WRITES = 1u << 2,
			T_ACCESS = 1u << 3,
			T_FRAGMENT = 1u << 4,
			T_TASKWAIT = 1u << 5,
			//! No type, a taskwait fragment or a sink: removable while it is
			//! still the bottom map's last object.
			T_REMOVABLE_IN_BOTTOM_MAP = 1u << 6,
			//! A strong commutative access of a task.
			T_RELEASES_COMMUTATIVE = 1u << 7
		};

		constexpr unsigned traitsIndex(unsigned kind, unsigned type, bool weak)
		{
			return (kind << 4) | (type << 1) | (weak ? 1u : 0u);
		}

		constexpr Traits traitsFor(unsigned kind, unsigned type, bool weak)
		{
			typedef DataAccess D;
			const uint32_t READ = 1u << D::READ_SATISFIED_BIT;
			const uint32_t WRITE = 1u << D::WRITE_SATISFIED_BIT;
			const uint32_t CONCURRENT = 1u << D::CONCURRENT_SATISFIED_BIT;
			const uint32_t COMMUTATIVE = 1u << D::COMMUTATIVE_SATISFIED_BIT;
			const bool access = (kind == access_type);
			uint32_t satisfiedBits = READ | WRITE;
			if (type == READ_ACCESS_TYPE)
				satisfiedBits = READ;
			else if (type == CONCURRENT_ACCESS_TYPE)
				satisfiedBits = CONCURRENT;
			else if (type == COMMUTATIVE_ACCESS_TYPE)
				satisfiedBits = COMMUTATIVE;
			const uint32_t ownKinds = (((type == READ_ACCESS_TYPE) || (type == NO_ACCESS_TYPE)) ? READ : 0)
				| ((type == CONCURRENT_ACCESS_TYPE) ? CONCURRENT : 0)
				| ((type == COMMUTATIVE_ACCESS_TYPE) ? COMMUTATIVE : 0);
			unsigned flags = 0;
			if (access && !weak)
				flags |= T_MAY_ENFORCE;
			if (type == REDUCTION_ACCESS_TYPE)
				flags |= T_REDUCTION;
			if ((type == WRITE_ACCESS_TYPE) || (type == READWRITE_ACCESS_TYPE))
				flags |= T_WRITES;
			if (access)
				flags |= T_ACCESS;
			if (kind == fragment_type)
				flags |= T_FRAGMENT;
			if (kind == taskwait_type)
				flags |= T_TASKWAIT;
			if ((type == NO_ACCESS_TYPE) || (kind == taskwait_type) || (kind == top_level_sink_type))
				flags |= T_REMOVABLE_IN_BOTTOM_MAP;
			if (access && (type == COMMUTATIVE_ACCESS_TYPE) && !weak)
				flags |= T_RELEASES_COMMUTATIVE;
			return Traits{satisfiedBits, ownKinds, (uint8_t) flags};
		}

		//! Four kinds, eight type values (seven used), weak or not.
		struct TraitsTable {
			Traits _traits[64];

			constexpr TraitsTable() : _traits()
			{
				for (unsigned kind = 0; kind < 4; kind++)
					for (unsigned type = 0; type < 8; type++)
						for (unsigned weak = 0; weak < 2; weak++)
							_traits[traitsIndex(kind, type, weak != 0)] = traitsFor(kind, type, weak != 0);
			}
		};

		inline constexpr TraitsTable traitsTable = TraitsTable();
	}

	//! What one access object implies, derived from its status bits, kind,
	//! type, weakness, successor and the parents of the two tasks involved.
	//! A value: taken before and after a change, compared, dropped.  The
	//! caller holds the lock of the object's task; the parents read here
	//! never change while a task exists.
	//!
	//! Every effect is one bit of a word, so that a snapshot is a handful of
	//! operations on the object's status word and two snapshots compare
	//! with one exclusive or: an object changes status several times for
	//! every access of every task.
	struct DataAccessStatusEffects {
		typedef uint32_t effects_t;

		// The positions follow the status bits that feed them, so that
		// groups of them move with one shift: the four satisfiabilities to
		// the successor sit two above the status's satisfied bits, those to
		// the fragments eleven above, with the received reduction state and
		// slot set (the bit between them is never set).
		enum effect_bit : effects_t {
			IS_REGISTERED = 1u << 0,
			IS_SATISFIED = 1u << 1,
			ENFORCES_DEPENDENCY = 1u << 2,

			HAS_NEXT = 1u << 3,
			PROPAGATES_READ_SATISFIABILITY_TO_NEXT = 1u << 4,
			PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT = 1u << 5,
			PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT = 1u << 6,
			PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT = 1u << 7,
			PROPAGATES_REDUCTION_INFO_TO_NEXT = 1u << 8,
			PROPAGATES_REDUCTION_SLOT_SET_TO_NEXT = 1u << 9,
			MAKES_NEXT_TOPMOST = 1u << 10,
			PROPAGATES_TOP_LEVEL = 1u << 11,
			RELEASES_COMMUTATIVE_REGION = 1u << 12,

			PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS = 1u << 13,
			PROPAGATES_WRITE_SATISFIABILITY_TO_FRAGMENTS = 1u << 14,
			PROPAGATES_CONCURRENT_SATISFIABILITY_TO_FRAGMENTS = 1u << 15,
			PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_FRAGMENTS = 1u << 16,
			PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS = 1u << 17,
			PROPAGATES_REDUCTION_SLOT_SET_TO_FRAGMENTS = 1u << 19,

			MAKES_REDUCTION_ORIGINAL_STORAGE_AVAILABLE = 1u << 20,
			COMBINES_REDUCTION_TO_PRIVATE_STORAGE = 1u << 21,
			COMBINES_REDUCTION_TO_ORIGINAL = 1u << 22,

			LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION = 1u << 23,

			IS_REMOVABLE = 1u << 24,

			TRIGGERS_TASKWAIT_WORKFLOW = 1u << 25
		};

		//! The effect bits that hold.
		effects_t _effects;

		//! The snapshot of an object that did not exist: nothing.
		DataAccessStatusEffects() : _effects(0)
		{
		}

		inline bool has(effect_bit effect) const
		{
			return (_effects & effect) != 0;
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

		// Inlined everywhere: it runs twice per status change, and the call
		// with its register saves was a fifth of its cost.
		__attribute__((always_inline)) DataAccessStatusEffects(const DataAccess *access)
		{
			typedef DataAccess D;
			const DataAccessObjectType kind = access->getObjectType();
			const DataAccessType type = access->getType();
			const bool hasNext = access->hasNext();
			assert((kind == access_type) || (kind == fragment_type) || (kind == taskwait_type) || (kind == top_level_sink_type));
			assert((unsigned) type < 8);
			using namespace StatusEffectsTraits;
			const Traits &traits = traitsTable._traits[traitsIndex((unsigned) kind, (unsigned) type, access->isWeak())];
			const unsigned t = traits._flags;

			// The status word, tested with masks: only the bits a rule needs
			// are looked at, when it needs them.
			const effects_t s = (effects_t) access->getStatus().to_ulong();
			constexpr effects_t REGISTERED = 1u << D::REGISTERED_BIT;
			constexpr effects_t COMPLETE = 1u << D::COMPLETE_BIT;
			constexpr effects_t READ_SATISFIED = 1u << D::READ_SATISFIED_BIT;
			constexpr effects_t WRITE_SATISFIED = 1u << D::WRITE_SATISFIED_BIT;
			constexpr effects_t CONCURRENT_SATISFIED = 1u << D::CONCURRENT_SATISFIED_BIT;
			constexpr effects_t COMMUTATIVE_SATISFIED = 1u << D::COMMUTATIVE_SATISFIED_BIT;
			constexpr effects_t RECEIVED_RI = 1u << D::RECEIVED_REDUCTION_INFO_BIT;
			constexpr effects_t ALLOCATED_RI = 1u << D::ALLOCATED_REDUCTION_INFO_BIT;
			constexpr effects_t RECEIVED_SLOT_SET = 1u << D::RECEIVED_SLOT_SET_BIT;
			constexpr effects_t CLOSES_REDUCTION = 1u << D::CLOSES_REDUCTION_BIT;
			constexpr effects_t RI_INHIBITED = 1u << D::REDUCTION_INFO_PROPAGATION_INHIBITED_BIT;
			constexpr effects_t HAS_SUBACCESSES = 1u << D::HAS_SUBACCESSES_BIT;
			constexpr effects_t IN_BOTTOM_MAP = 1u << D::IN_BOTTOM_MAP_BIT;
			constexpr effects_t TOPMOST = 1u << D::TOPMOST_BIT;
			constexpr effects_t TOP_LEVEL = 1u << D::TOP_LEVEL_BIT;
			// The four satisfiabilities, as a group.
			constexpr effects_t SATISFIABILITIES = READ_SATISFIED | WRITE_SATISFIED | CONCURRENT_SATISFIED | COMMUTATIVE_SATISFIED;

			static_assert(IS_REGISTERED == REGISTERED, "registration passes through unmoved");
			static_assert((effects_t) PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS == (READ_SATISFIED << 11)
				&& (effects_t) PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_FRAGMENTS == (COMMUTATIVE_SATISFIED << 11)
				&& (effects_t) PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS == (RECEIVED_RI << 11)
				&& (effects_t) PROPAGATES_REDUCTION_SLOT_SET_TO_FRAGMENTS == (RECEIVED_SLOT_SET << 11),
				"what an object passes to its fragments is its status moved by eleven");
			static_assert((effects_t) PROPAGATES_READ_SATISFIABILITY_TO_NEXT == (READ_SATISFIED << 2)
				&& (effects_t) PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT == (COMMUTATIVE_SATISFIED << 2),
				"the satisfiabilities passed to the successor are the status's moved by two");

			const bool isReduction = (t & T_REDUCTION) != 0;
			bool satisfied;
			if (__builtin_expect(isReduction, 0)) {
				satisfied = (s & WRITE_SATISFIED)
					&& ((s & ALLOCATED_RI) || ((s & (RECEIVED_RI | RECEIVED_SLOT_SET)) == (RECEIVED_RI | RECEIVED_SLOT_SET)));
			} else {
				satisfied = (s & traits._satisfiedBits) == traits._satisfiedBits;
			}
			assert(satisfied == access->satisfied());

			effects_t e = s & REGISTERED;
			if (satisfied)
				e |= IS_SATISFIED;
			else if ((t & T_MAY_ENFORCE) && (!isReduction || !(s & (RECEIVED_RI | ALLOCATED_RI))))
				e |= ENFORCES_DEPENDENCY;

			if (s & HAS_SUBACCESSES)
				e |= (s & (SATISFIABILITIES | RECEIVED_RI | RECEIVED_SLOT_SET)) << 11;

			const bool complete = (s & COMPLETE) != 0;
			// Reductions that carry their own state or a slot set.
			const bool holdsSlots = (s & (ALLOCATED_RI | RECEIVED_SLOT_SET)) != 0;

			if (hasNext) {
				assert(kind != taskwait_type);
				assert(kind != top_level_sink_type);
				e |= HAS_NEXT;

				// The satisfiabilities the object may pass, at the positions
				// of the status bits: write always; the others unless their
				// propagation is inhibited.
				const effects_t inhibited = ((s >> (D::READ_SATISFIABILITY_PROPAGATION_INHIBITED_BIT - D::READ_SATISFIED_BIT))
						& READ_SATISFIED)
					| ((s >> (D::CONCURRENT_SATISFIABILITY_PROPAGATION_INHIBITED_BIT - D::CONCURRENT_SATISFIED_BIT))
						& (CONCURRENT_SATISFIED | COMMUTATIVE_SATISFIED));
				static_assert(D::COMMUTATIVE_SATISFIABILITY_PROPAGATION_INHIBITED_BIT - D::COMMUTATIVE_SATISFIED_BIT
					== D::CONCURRENT_SATISFIABILITY_PROPAGATION_INHIBITED_BIT - D::CONCURRENT_SATISFIED_BIT,
					"the concurrent and commutative inhibitions move together");
				const effects_t passable = s & SATISFIABILITIES & ~inhibited;

				// What an access passes before it completes, by type: read
				// for readers (and objects of no type), concurrent and
				// commutative for their own kinds.
				const effects_t ownKinds = traits._ownKinds;

				const bool passesRI = !(s & RI_INHIBITED) && (s & (RECEIVED_RI | ALLOCATED_RI));
				const bool writes = (t & T_WRITES) != 0;

				effects_t toNext;
				bool reductionInfo, slotSet;
				if (s & HAS_SUBACCESSES) {
					assert(kind == access_type);
					// Only what the children cannot have changed: never write.
					toNext = passable & ownKinds;
					reductionInfo = passesRI && !writes;
					slotSet = false;
				} else if (t & T_FRAGMENT) {
					toNext = passable;
					reductionInfo = passesRI;
					slotSet = isReduction && complete && (s & RECEIVED_RI) && !(s & CLOSES_REDUCTION) && holdsSlots;
				} else {
					assert(kind == access_type);
					// Once satisfied (commutative regardless), of its own
					// kinds or once complete.
					const effects_t whenSatisfied = satisfied ? SATISFIABILITIES : COMMUTATIVE_SATISFIED;
					const effects_t whenOwnOrComplete = complete ? SATISFIABILITIES : ownKinds;
					toNext = passable & whenSatisfied & whenOwnOrComplete;
					reductionInfo = passesRI && (!writes || complete);
					slotSet = isReduction && complete && !(s & CLOSES_REDUCTION) && holdsSlots;
				}
				e |= toNext << 2;
				if (reductionInfo)
					e |= PROPAGATES_REDUCTION_INFO_TO_NEXT;
				if (slotSet)
					e |= PROPAGATES_REDUCTION_SLOT_SET_TO_NEXT;
			}

			// Allocated reduction state and the reductions' combination: only
			// reductions hold slots or allocate, so the usual object skips
			// both rules with one test.
			if (__builtin_expect((s & (ALLOCATED_RI | RECEIVED_SLOT_SET | CLOSES_REDUCTION)) != 0, 0)) {
				if ((t & T_ACCESS) && (s & (ALLOCATED_RI | WRITE_SATISFIED)) == (ALLOCATED_RI | WRITE_SATISFIED))
					e |= MAKES_REDUCTION_ORIGINAL_STORAGE_AVAILABLE;

				if ((s & (CLOSES_REDUCTION | HAS_SUBACCESSES | COMPLETE)) == (CLOSES_REDUCTION | COMPLETE) && holdsSlots) {
					e |= COMBINES_REDUCTION_TO_PRIVATE_STORAGE;
					if (satisfied)
						e |= COMBINES_REDUCTION_TO_ORIGINAL;
				}
			}

			// Every kind of satisfiability counts, not only read and write:
			// concurrent and commutative satisfiability may travel alone, in
			// an operation that another thread's drain still holds while the
			// sender's read and write satisfiability overtake it (its task made
			// ready by another access, run and ended).  Every object receives
			// all four in the end.
			constexpr effects_t REMOVABLE = TOPMOST | SATISFIABILITIES | RECEIVED_RI | COMPLETE;
			const bool removable = ((s & REMOVABLE) == REMOVABLE)
				&& (!isReduction || holdsSlots)
				&& (!(s & IN_BOTTOM_MAP) || hasNext || (t & T_REMOVABLE_IN_BOTTOM_MAP));
			if (removable) {
				e |= IS_REMOVABLE;
				if (hasNext) {
					Task *domainParent = domainParentOf(access);
					assert(domainParent != nullptr);
					Task *nextDomainParent = domainParentOfNext(access);
					assert(nextDomainParent != nullptr);
					if (domainParent == nextDomainParent)
						e |= MAKES_NEXT_TOPMOST;
				}
			}

			if ((t & T_TASKWAIT) && (s & (READ_SATISFIED | WRITE_SATISFIED)) == (READ_SATISFIED | WRITE_SATISFIED)
				&& access->hasOutputLocation())
				e |= TRIGGERS_TASKWAIT_WORKFLOW;

			if (hasNext) {
				if ((s & TOP_LEVEL) && (access->getOriginator()->getParent() == access->getNextTaskParent()))
					e |= PROPAGATES_TOP_LEVEL;

				if ((s & (COMPLETE | HAS_SUBACCESSES)) == (COMPLETE | HAS_SUBACCESSES))
					e |= LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION;
			}

			// Only a task's own access hands its region back to the
			// scoreboard: its fragments and taskwait fragments cover the same
			// region of the same task, and completing them (at a taskwait,
			// while the body still runs) must not release it again.
			if ((t & T_RELEASES_COMMUTATIVE) && complete)
				e |= RELEASES_COMMUTATIVE_REGION;

			_effects = e;
		}
	};
}

#endif // KORDO_DATA_ACCESS_STATUS_EFFECTS_HPP
