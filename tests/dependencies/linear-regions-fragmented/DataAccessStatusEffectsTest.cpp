// The rule table that derives an access object's effects from its state.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "DependencyTestSupport.hpp"
#include "HostEnvironment.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessStatusEffects.hpp"

using namespace DependencyTest;
using DataAccessRegistration::DataAccessStatusEffects;

namespace {
	// Reduction accesses are sized by the CPU count.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	// Pairs in the table below use this type for their first half; it is what `has()` takes, so
	// one pair asks about one effect and states the answer it must give.
	typedef DataAccessStatusEffects::effect_bit flag_t;

	// Describes the object that follows the tested access, seen from the task that owns the
	// access. A row can only name a relationship, because the tasks do not exist until `SetUp()`
	// runs; `link()` turns the name into a link to a real task. The distinction matters for
	// topmost: the table expects it to pass to a sibling or to the parent's fragment, but not to a
	// cousin.
	enum NextKind {
		NO_NEXT,
		SIBLING_ACCESS,      // an access of another child of the same parent
		PARENT_FRAGMENT,     // the parent's fragment: same domain
		CHILD_ACCESS,        // an access of a child of the originator
		COUSIN_ACCESS        // an access of a task in another domain
	};

	// One row of the rule table: the state to build an access object in, and the effects that must
	// follow. Rows are brace-initialized by position, so reordering or inserting a field means
	// changing every row.
	struct Case {
		// Shown in the failure trace only. The test's own name comes from the row's index, so this
		// text may hold spaces and commas.
		const char *_name;
		DataAccessObjectType _kind;
		DataAccessType _type;
		bool _weak;
		// Status bits to switch on. Their order is irrelevant, and naming a bit twice does no
		// harm, since each one is simply set to true.
		std::vector<DataAccess::status_bit_coding> _bits;
		NextKind _next;
		// Only the effects listed here are checked. A row says nothing about the others, so an
		// effect that matters to a rule has to be listed even when it is expected to be false.
		std::vector<std::pair<flag_t, bool>> _expected;
	};

	// Short aliases that keep the table rows readable: status bits are written with the first,
	// effects with the second.
	typedef DataAccess D;
	typedef DataAccessStatusEffects E;

	// Registered, with all four kinds of satisfiability and the reduction information received.
	// Completion, topmost and bottom map membership are left out on purpose, because the removal
	// rows differ in exactly those. Rows that need one kind of satisfiability absent spell out
	// their bits instead of starting from here, as there is no helper that takes a bit away.
	const std::vector<D::status_bit_coding> SATISFIED_ALL = {D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT,
		D::CONCURRENT_SATISFIED_BIT, D::COMMUTATIVE_SATISFIED_BIT, D::RECEIVED_REDUCTION_INFO_BIT};

	// Takes the base set by value and extends that copy, so the shared constant stays unchanged
	// between rows. For example, adding the complete and topmost bits to the six of
	// `SATISFIED_ALL` gives a row with eight.
	std::vector<D::status_bit_coding> plus(std::vector<D::status_bit_coding> bits, std::initializer_list<D::status_bit_coding> more)
	{
		bits.insert(bits.end(), more);
		return bits;
	}

	// Builds the table on the first call and returns the same object from then on, so the
	// references that tests keep into it stay valid. Both the instantiation, which needs the
	// number of rows, and the test body, which needs one row, come through here.
	const std::vector<Case> &cases()
	{
		// Many neighbouring rows differ in a single input, so that a failure points at one
		// condition. Take removal: a complete, topmost, fully satisfied access that is in the
		// bottom map and has no next must be kept; take away the bottom map bit and it may go; put
		// the bit back but add a sibling as next and it may go as well. When a rule changes, look
		// at the whole group of rows around it, and add new rows as such near-pairs.
		static const std::vector<Case> table = {
			// Who holds a task back.
			{"strong read, nothing yet", access_type, READ_ACCESS_TYPE, false, {D::REGISTERED_BIT}, NO_NEXT,
				{{E::IS_REGISTERED, true}, {E::IS_SATISFIED, false}, {E::ENFORCES_DEPENDENCY, true}}},
			{"strong read, read-satisfied", access_type, READ_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::READ_SATISFIED_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, true}, {E::ENFORCES_DEPENDENCY, false}}},
			{"weak write, nothing", access_type, WRITE_ACCESS_TYPE, true, {D::REGISTERED_BIT}, NO_NEXT,
				{{E::ENFORCES_DEPENDENCY, false}}},
			{"write needs read and write", access_type, WRITE_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::WRITE_SATISFIED_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, false}, {E::ENFORCES_DEPENDENCY, true}}},
			{"readwrite satisfied", access_type, READWRITE_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, true}, {E::ENFORCES_DEPENDENCY, false}}},
			{"concurrent by its own bit", access_type, CONCURRENT_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::CONCURRENT_SATISFIED_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, true}}},
			{"commutative by its own bit", access_type, COMMUTATIVE_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::COMMUTATIVE_SATISFIED_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, true}}},
			{"reduction with received state stops holding back", access_type, REDUCTION_ACCESS_TYPE, false, {D::REGISTERED_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, false}, {E::ENFORCES_DEPENDENCY, false}}},
			{"reduction without slot set is not satisfied", access_type, REDUCTION_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::WRITE_SATISFIED_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, NO_NEXT,
				{{E::IS_SATISFIED, false}}},
			{"fragment never holds back", fragment_type, WRITE_ACCESS_TYPE, false, {D::REGISTERED_BIT}, NO_NEXT,
				{{E::ENFORCES_DEPENDENCY, false}}},
			{"taskwait fragment never holds back", taskwait_type, WRITE_ACCESS_TYPE, false, {D::REGISTERED_BIT}, NO_NEXT,
				{{E::ENFORCES_DEPENDENCY, false}}},
			{"sink never holds back", top_level_sink_type, NO_ACCESS_TYPE, false, {D::REGISTERED_BIT}, NO_NEXT,
				{{E::ENFORCES_DEPENDENCY, false}}},

			// What an access without children passes on.
			{"satisfied read lets the next reader in before completing", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT}, SIBLING_ACCESS,
				{{E::HAS_NEXT, true}, {E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, true}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, false}}},
			{"complete read passes write", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, true}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, true}}},
			{"satisfied write passes nothing before completing", access_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, false}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, false},
					{E::PROPAGATES_REDUCTION_INFO_TO_NEXT, false}}},
			{"complete write passes its reduction state", access_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, true}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, true},
					{E::PROPAGATES_REDUCTION_INFO_TO_NEXT, true}}},
			{"read passes its reduction state at once", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_REDUCTION_INFO_TO_NEXT, true}}},
			{"complete unsatisfied write passes only commutative", access_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT, D::COMMUTATIVE_SATISFIED_BIT, D::CONCURRENT_SATISFIED_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_COMMUTATIVE_SATISFIABILITY_TO_NEXT, true}, {E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT, false},
					{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, false}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, false}}},
			{"concurrent passes concurrent at once", access_type, CONCURRENT_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::CONCURRENT_SATISFIED_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_CONCURRENT_SATISFIABILITY_TO_NEXT, true}}},
			{"inhibited read propagation", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::READ_SATISFIABILITY_PROPAGATION_INHIBITED_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, false}}},

			// Accesses with children, and fragments.
			{"access with children passes to fragments whatever it has", access_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::HAS_SUBACCESSES_BIT, D::RECEIVED_REDUCTION_INFO_BIT}, NO_NEXT,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_FRAGMENTS, true}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_FRAGMENTS, false},
					{E::PROPAGATES_REDUCTION_INFO_TO_FRAGMENTS, true}}},
			{"complete access with children and next hands children over", access_type, READWRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::HAS_SUBACCESSES_BIT}), SIBLING_ACCESS,
				{{E::LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION, true}, {E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, false},
					{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, false}}},
			{"read access with children still lets readers in", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::HAS_SUBACCESSES_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, true}, {E::LINKS_BOTTOM_MAP_ACCESSES_TO_NEXT_AND_INHIBITS_PROPAGATION, false}}},
			{"fragment forwards write as soon as it has it", fragment_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::WRITE_SATISFIED_BIT, D::READ_SATISFIED_BIT}, CHILD_ACCESS,
				{{E::PROPAGATES_WRITE_SATISFIABILITY_TO_NEXT, true}, {E::PROPAGATES_READ_SATISFIABILITY_TO_NEXT, true}}},

			// Removal and topmost.
			{"complete access still in the bottom map without next is kept", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT, D::IN_BOTTOM_MAP_BIT}), NO_NEXT,
				{{E::IS_REMOVABLE, false}}},
			{"the same access out of the bottom map goes", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT}), NO_NEXT,
				{{E::IS_REMOVABLE, true}}},
			{"removable access makes a sibling topmost", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT, D::IN_BOTTOM_MAP_BIT}), SIBLING_ACCESS,
				{{E::IS_REMOVABLE, true}, {E::MAKES_NEXT_TOPMOST, true}}},
			{"removable access makes the parent's fragment topmost", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT}), PARENT_FRAGMENT,
				{{E::MAKES_NEXT_TOPMOST, true}}},
			{"removable fragment makes a child's access topmost", fragment_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT}), CHILD_ACCESS,
				{{E::IS_REMOVABLE, true}, {E::MAKES_NEXT_TOPMOST, true}}},
			{"another domain is not made topmost", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT, D::TOPMOST_BIT}), COUSIN_ACCESS,
				{{E::IS_REMOVABLE, true}, {E::MAKES_NEXT_TOPMOST, false}}},
			// Concurrent and commutative satisfiability may still be on its
			// way in an operation another drain holds.
			{"weak read without commutative satisfiability is kept", access_type, READ_ACCESS_TYPE, true,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT, D::CONCURRENT_SATISFIED_BIT,
					D::RECEIVED_REDUCTION_INFO_BIT, D::COMPLETE_BIT, D::TOPMOST_BIT}, SIBLING_ACCESS,
				{{E::IS_REMOVABLE, false}}},
			{"access without concurrent satisfiability is kept", access_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT, D::COMMUTATIVE_SATISFIED_BIT,
					D::RECEIVED_REDUCTION_INFO_BIT, D::COMPLETE_BIT, D::TOPMOST_BIT}, SIBLING_ACCESS,
				{{E::IS_REMOVABLE, false}}},
			{"not topmost is not removable", access_type, WRITE_ACCESS_TYPE, false,
				plus(SATISFIED_ALL, {D::COMPLETE_BIT}), SIBLING_ACCESS,
				{{E::IS_REMOVABLE, false}}},
			{"taskwait fragment without output location", taskwait_type, WRITE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::READ_SATISFIED_BIT, D::WRITE_SATISFIED_BIT, D::IN_BOTTOM_MAP_BIT}, NO_NEXT,
				{{E::TRIGGERS_TASKWAIT_WORKFLOW, false}}},
			{"top-level propagates to a sibling", access_type, READ_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::TOP_LEVEL_BIT}, SIBLING_ACCESS,
				{{E::PROPAGATES_TOP_LEVEL, true}}},

			// Commutative release: only the task's own access, never the
			// pieces of it that its children or its taskwait see.
			{"complete strong commutative access releases its region", access_type, COMMUTATIVE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT}, NO_NEXT,
				{{E::RELEASES_COMMUTATIVE_REGION, true}}},
			{"weak commutative access releases nothing", access_type, COMMUTATIVE_ACCESS_TYPE, true,
				{D::REGISTERED_BIT, D::COMPLETE_BIT}, NO_NEXT,
				{{E::RELEASES_COMMUTATIVE_REGION, false}}},
			{"complete commutative fragment releases nothing", fragment_type, COMMUTATIVE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT}, NO_NEXT,
				{{E::RELEASES_COMMUTATIVE_REGION, false}}},
			{"complete commutative taskwait fragment releases nothing", taskwait_type, COMMUTATIVE_ACCESS_TYPE, false,
				{D::REGISTERED_BIT, D::COMPLETE_BIT, D::IN_BOTTOM_MAP_BIT}, NO_NEXT,
				{{E::RELEASES_COMMUTATIVE_REGION, false}}},
		};
		return table;
	}

	// Parameterized by row index rather than by the row itself. The fixture builds a fresh family
	// of tasks for each row, just large enough to give every `NextKind` a real target with the
	// right parent. The tasks are never submitted or run here; they only supply identity and
	// ancestry.
	class StatusEffectsTest : public ::testing::TestWithParam<size_t> {
	protected:
		// Exists so that the parent and the uncle have a common parent, which makes the cousin a
		// task of a different domain from the originator's.
		Task *_grandParent;
		Task *_parent;
		// Owner of the access under test in every row. The other tasks are named by their relation
		// to this one.
		Task *_originator;
		Task *_sibling;
		Task *_child;
		Task *_cousin;
		Task *_uncle;

		// A task receives its parent at creation, so the order runs from the root downwards: the
		// parent and uncle hang from the grandparent, the originator and sibling from the parent,
		// the child from the originator and the cousin from the uncle.
		void SetUp() override
		{
			_grandParent = createTask(nullptr, new TaskArgs());
			_parent = createTask(_grandParent, new TaskArgs());
			_uncle = createTask(_grandParent, new TaskArgs());
			_originator = createTask(_parent, new TaskArgs());
			_sibling = createTask(_parent, new TaskArgs());
			_child = createTask(_originator, new TaskArgs());
			_cousin = createTask(_uncle, new TaskArgs());
		}

		// Destroys in the opposite direction, each task before its parent, so that no task
		// outlives the one it points to as its parent. Keep that order when adding a relative.
		void TearDown() override
		{
			for (Task *task : {_cousin, _child, _sibling, _originator, _uncle, _parent, _grandParent})
				destroyTask(task);
		}

		// Chooses both the task and the object type of the next link. The parent's case is the
		// only one that names a fragment: that is the parent's object inside the originator's own
		// domain, whereas its plain access would belong to the grandparent's.
		DataAccessLink link(NextKind next) const
		{
			switch (next) {
				case SIBLING_ACCESS:
					return DataAccessLink(_sibling, access_type);
				case PARENT_FRAGMENT:
					return DataAccessLink(_parent, fragment_type);
				case CHILD_ACCESS:
					return DataAccessLink(_child, access_type);
				case COUSIN_ACCESS:
					return DataAccessLink(_cousin, access_type);
				// Covers `NO_NEXT`. The empty link has a null task, which the test body uses to
				// tell that there is nothing to link.
				default:
					return DataAccessLink();
			}
		}
	};

	// Builds one access object in the state a row describes, links it to its successor, derives
	// the effects and compares them with the listed ones.
	TEST_P(StatusEffectsTest, Rule)
	{
		const Case &c = cases()[GetParam()];
		SCOPED_TRACE(c._name);

		// Rows list only the bits that are on, so this relies on a default status having every bit
		// clear.
		DataAccess::status_t status;
		for (DataAccess::status_bit_coding bit : c._bits)
			status[bit] = true;

		// The access needs a region with a real address. Nothing here reads or writes these bytes,
		// so all rows can share them.
		static char memory[64];
		// Fragments and taskwait fragments belong to the task whose domain
		// they open; a task's own access to the task that declared it.
		DataAccess access(c._kind, c._type, c._weak, _originator, DataAccessRegion(memory, sizeof(memory)),
			no_reduction_type_and_operator, no_reduction_index, nullptr, nullptr,
			Instrument::data_access_id_t(), status, DataAccessLink());
		// The access is constructed with an empty link and gets its successor separately, because
		// `setNext()` also wants the successor's parent. With a sibling that is `_parent`, the
		// same parent as the originator's; with a cousin it is `_uncle`, which is how the two
		// domains differ.
		DataAccessLink next = link(c._next);
		if (next._task != nullptr)
			access.setNext(next, next._task->getParent(), next._task->getInstrumentationTaskId());

		// Must come after the link is set: effects such as `HAS_NEXT` and `MAKES_NEXT_TOPMOST`
		// depend on the successor, and would be derived as if there were none.
		DataAccessStatusEffects effects(&access);
		// Uses non-fatal checks, so one run reports every mismatch of the row and still reaches
		// the discounting below. The number printed is the zero-based position in the row's
		// expected list, not the value of the effect: "flag #1" means the second pair.
		for (const auto &expected : c._expected)
			EXPECT_EQ(effects.has(expected.first), expected.second) << "flag #" << (&expected - &c._expected[0]);

		// Only discounted objects may be destroyed.
		if (!access.hasBeenDiscounted())
			access.markAsDiscounted();
	}

	// The range excludes its end, giving indices 0 to size minus one, so a new row is picked up
	// without touching this. The names are positional: inserting a row in the middle shifts the
	// `caseN` name of all rows after it, which matters to anyone filtering by name.
	INSTANTIATE_TEST_SUITE_P(Table, StatusEffectsTest, ::testing::Range<size_t>(0, cases().size()),
		[](const ::testing::TestParamInfo<size_t> &info) { return "case" + std::to_string(info.param); });

	// A plain test, so it does not use the fixture above and creates no tasks. The instantiated
	// rows run under the `Table/` prefix, which keeps the two suites apart despite the shared
	// name.
	TEST(StatusEffectsTest, EmptySnapshotHasNoEffect)
	{
		DataAccessStatusEffects effects;
		// A snapshot made from no access must be entirely empty. The named checks below repeat
		// this through `has()`, covering the accessor as well as the stored value.
		EXPECT_EQ(effects._effects, 0u);
		EXPECT_FALSE(effects.has(DataAccessStatusEffects::IS_REGISTERED));
		EXPECT_FALSE(effects.has(DataAccessStatusEffects::IS_REMOVABLE));
		EXPECT_FALSE(effects.has(DataAccessStatusEffects::ENFORCES_DEPENDENCY));
	}
}
