// The engine driven step by step: declaration, ordering of siblings and
// nested tasks, taskwaits, delayed releases, sinks and the drain.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineFixture.hpp"
#include "HostEnvironment.hpp"

using namespace DependencyTest;

EngineFixture *EngineFixture::_current = nullptr;

namespace {
	// Reduction accesses are sized by the CPU count.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	char A[256];
	char B[256];

	typedef EngineFixture Registration;
	typedef EngineFixture Ordering;
	typedef EngineFixture Taskwait;

	// Declaration: overlapping declarations of one task merge into pieces.

	struct MergeCase {
		const char *_name;
		std::vector<Declaration> _declarations;
		std::vector<EngineFixture::Piece> _expected;
	};

	class MergeTest : public EngineFixture, public ::testing::WithParamInterface<MergeCase> {
	};

	TEST_P(MergeTest, Pieces)
	{
		const MergeCase &c = GetParam();
		TaskArgs *args = new TaskArgs();
		args->_declarations = c._declarations;
		Task *task = submit(args);
		EXPECT_TRUE(isReady(task));
		EXPECT_EQ(pieces(task, A), c._expected);
		finish(task);
	}

	INSTANTIATE_TEST_SUITE_P(Declarations, MergeTest, ::testing::Values(
		MergeCase {"read twice", {in(A, 100), in(A, 100)}, {{0, 100, READ_ACCESS_TYPE, false}}},
		MergeCase {"read then write", {in(A, 100), out(A, 100)}, {{0, 100, READWRITE_ACCESS_TYPE, false}}},
		MergeCase {"partial overlap", {in(A, 100), out(A + 50, 100)},
			{{0, 50, READ_ACCESS_TYPE, false}, {50, 50, READWRITE_ACCESS_TYPE, false}, {100, 50, WRITE_ACCESS_TYPE, false}}},
		MergeCase {"concurrent then commutative", {concurrent(A, 64), commutative(A, 64)}, {{0, 64, COMMUTATIVE_ACCESS_TYPE, false}}},
		MergeCase {"commutative then read", {commutative(A, 64), in(A, 64)}, {{0, 64, READWRITE_ACCESS_TYPE, false}}},
		MergeCase {"weak and strong", {in(A, 64, true), in(A, 64)}, {{0, 64, READ_ACCESS_TYPE, false}}},
		MergeCase {"two weak", {in(A, 64, true), in(A, 64, true)}, {{0, 64, READ_ACCESS_TYPE, true}}},
		MergeCase {"inner region", {out(A, 100), in(A + 10, 10)},
			{{0, 10, WRITE_ACCESS_TYPE, false}, {10, 10, READWRITE_ACCESS_TYPE, false}, {20, 80, WRITE_ACCESS_TYPE, false}}},
		MergeCase {"null start and empty length", {in(nullptr, 64), out(A, 0)}, {}},
		// Regions that meet nothing declared before go in place at once,
		// wherever they fall; one that meets them afterwards still splits
		// and upgrades them.
		MergeCase {"disjoint, descending", {in(A + 100, 50), out(A, 50)},
			{{0, 50, WRITE_ACCESS_TYPE, false}, {100, 50, READ_ACCESS_TYPE, false}}},
		MergeCase {"adjacent on both sides", {in(A + 100, 50), in(A, 50), out(A + 50, 50)},
			{{0, 50, READ_ACCESS_TYPE, false}, {50, 50, WRITE_ACCESS_TYPE, false}, {100, 50, READ_ACCESS_TYPE, false}}},
		MergeCase {"disjoint, then across both", {in(A, 50), in(A + 100, 50), out(A + 25, 100)},
			{{0, 25, READ_ACCESS_TYPE, false}, {25, 25, READWRITE_ACCESS_TYPE, false}, {50, 50, WRITE_ACCESS_TYPE, false},
				{100, 25, READWRITE_ACCESS_TYPE, false}, {125, 25, READ_ACCESS_TYPE, false}}},
		MergeCase {"inside the last, declared after a gap", {in(A, 10), out(A + 20, 100), in(A + 30, 10)},
			{{0, 10, READ_ACCESS_TYPE, false}, {20, 10, WRITE_ACCESS_TYPE, false}, {30, 10, READWRITE_ACCESS_TYPE, false},
				{40, 80, WRITE_ACCESS_TYPE, false}}}),
		[](const ::testing::TestParamInfo<MergeCase> &info) {
			std::string name = info.param._name;
			for (char &c : name)
				if (!isalnum((unsigned char) c))
					c = '_';
			return name;
		});

	TEST_F(Registration, FinalTaskRegistersWeakDeclarationsStrong)
	{
		Task *finalTask = submit({in(A, 8, true)}, nullptr, 1 << Task::final_flag);
		Task *plainTask = submit({in(B, 8, true)});
		EXPECT_EQ(pieces(finalTask, A), (std::vector<Piece> {{0, 8, READ_ACCESS_TYPE, false}}));
		EXPECT_EQ(pieces(plainTask, B), (std::vector<Piece> {{0, 8, READ_ACCESS_TYPE, true}}));
		finish(finalTask);
		finish(plainTask);
	}

	TEST_F(Registration, SymbolsOfOverlappingDeclarations)
	{
		TaskArgs *args = new TaskArgs();
		args->_register = [](void *handler) {
			kordo_register_read_depinfo(handler, A, 100, 0);
			kordo_register_write_depinfo(handler, A + 50, 100, -1);
		};
		Task *task = submit(args);
		TaskDataAccesses &accessStructures = task->getDataAccesses();
		std::vector<unsigned long> symbols;
		accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
			symbols.push_back(position->getSymbols().to_ulong());
			return true;
		});
		// The second declaration carries the first one's symbol where it
		// overlaps, and onwards; the untouched head keeps its own.
		EXPECT_EQ(symbols, (std::vector<unsigned long> {1, 1, 1}));
		finish(task);
	}

	using RegistrationDeathTest = EngineFixture;

	TEST_F(RegistrationDeathTest, BadOverlapsAndRegionsAreFatal)
	{
		struct FatalCase {
			std::function<void(void *)> _register;
			const char *_message;
		};
		const std::vector<FatalCase> cases = {
			{[](void *handler) {
				kordo_register_write_depinfo(handler, A, 8, 0);
				kordo_register_region_reduction_depinfo1(1001, 0, handler, 0, "A", A, 8, 0, 8);
			}, "Task test-task has non-reduction accesses that overlap a reduction"},
			{[](void *handler) {
				kordo_register_region_reduction_depinfo1(1001, 0, handler, 0, "A", A, 8, 0, 8);
				kordo_register_region_reduction_depinfo1(1002, 0, handler, 0, "A", A, 8, 0, 8);
			}, "Task test-task has two overlapping reductions over different types or with different operators"},
			// A region past the last address would wrap to low memory.
			{[](void *handler) {
				kordo_register_read_depinfo(handler, reinterpret_cast<void *>(UINTPTR_MAX - 15), 32, 0);
			}, "run past the end of the address space"},
			{[](void *handler) {
				kordo_register_region_reduction_depinfo1(1001, 0, handler, 0, "A", A, -8, 0, 0);
			}, "declares a reduction of negative size"},
		};
		for (const FatalCase &c : cases) {
			EXPECT_DEATH({
				TaskArgs *args = new TaskArgs();
				args->_register = c._register;
				Task *task = createTask(_root, args);
				DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData());
			}, c._message);
		}
	}

	TEST_F(Registration, RegionEndingAtTheTopOfMemoryIsAccepted)
	{
		TaskArgs *args = new TaskArgs();
		void *start = reinterpret_cast<void *>(UINTPTR_MAX - 15);
		args->_register = [start](void *handler) { kordo_register_read_depinfo(handler, start, 16, 0); };
		Task *task = submit(args);
		EXPECT_EQ(pieces(task, (const char *) start), (std::vector<Piece> {{0, 16, READ_ACCESS_TYPE, false}}));
		finish(task);
	}

	// Ordering of siblings.

	TEST_F(Ordering, ReadersAfterWriterThenWriter)
	{
		Task *w1 = submit({out(A, 64)});
		Task *r1 = submit({in(A, 64)});
		Task *r2 = submit({in(A, 64)});
		Task *w2 = submit({out(A, 64)});
		EXPECT_TRUE(isReady(w1));
		EXPECT_FALSE(isReady(r1));
		finish(w1);
		EXPECT_TRUE(isReady(r1));
		EXPECT_TRUE(isReady(r2));
		EXPECT_FALSE(isReady(w2));
		finish(r2);
		EXPECT_FALSE(isReady(w2));
		finish(r1);
		EXPECT_TRUE(isReady(w2));
		finish(w2);
	}

	TEST_F(Ordering, PartialOverlapWaitsForEveryPredecessor)
	{
		Task *left = submit({out(A, 64)});
		Task *right = submit({out(A + 64, 64)});
		Task *both = submit({in(A + 32, 64)});
		finish(left);
		EXPECT_FALSE(isReady(both));
		finish(right);
		EXPECT_TRUE(isReady(both));
		finish(both);
	}

	TEST_F(Ordering, ConcurrentGroupBetweenWriters)
	{
		Task *w1 = submit({out(A, 64)});
		Task *c1 = submit({concurrent(A, 64)});
		Task *c2 = submit({concurrent(A, 64)});
		Task *w2 = submit({inout(A, 64)});
		finish(w1);
		EXPECT_TRUE(isReady(c1));
		EXPECT_TRUE(isReady(c2));
		finish(c1);
		EXPECT_FALSE(isReady(w2));
		finish(c2);
		EXPECT_TRUE(isReady(w2));
		finish(w2);
	}

	TEST_F(Ordering, CommutativeTasksRunOneAtATime)
	{
		Task *c1 = submit({commutative(A, 64)});
		Task *c2 = submit({commutative(A, 64)});
		Task *reader = submit({in(A, 64)});
		EXPECT_TRUE(isReady(c1));
		EXPECT_FALSE(isReady(c2));
		finish(c1);
		EXPECT_TRUE(isReady(c2));
		EXPECT_FALSE(isReady(reader));
		finish(c2);
		EXPECT_TRUE(isReady(reader));
		finish(reader);
	}

	TEST_F(Ordering, WeakAccessDoesNotHoldBack)
	{
		Task *writer = submit({out(A, 64)});
		Task *weak = submit({inout(A, 64, true)});
		EXPECT_TRUE(isReady(weak));
		Task *child = submit({in(A, 64)}, weak);
		EXPECT_FALSE(isReady(child));
		finish(writer);
		EXPECT_TRUE(isReady(child));
		finish(child);
		finish(weak);
	}

	TEST_F(Ordering, SuccessorOfParentWaitsForItsChildren)
	{
		Task *parent = submit({inout(A, 128)});
		Task *next = submit({out(A, 128)});
		Task *child1 = submit({out(A, 64)}, parent);
		Task *child2 = submit({in(A + 64, 64)}, parent);
		EXPECT_TRUE(isReady(child1));
		EXPECT_TRUE(isReady(child2));
		finish(parent);
		EXPECT_FALSE(isReady(next));
		finish(child1);
		EXPECT_FALSE(isReady(next));
		finish(child2);
		EXPECT_TRUE(isReady(next));
		finish(next);
	}

	TEST_F(Ordering, ChildOfReaderDoesNotBlockNextReader)
	{
		Task *parent = submit({in(A, 64)});
		Task *child = submit({in(A, 64)}, parent);
		finish(parent);
		Task *reader = submit({in(A, 64)});
		EXPECT_TRUE(isReady(reader));
		Task *writer = submit({out(A, 64)});
		finish(reader);
		EXPECT_FALSE(isReady(writer));
		finish(child);
		EXPECT_TRUE(isReady(writer));
		finish(writer);
	}

	TEST_F(Ordering, ParentEndingBeforeChildOverUndeclaredMemoryWaitsToBeDisposed)
	{
		Task *parent = submit({});
		Task *child = submit({out(A, 64)}, parent);
		finish(parent);
		EXPECT_FALSE(isDisposed(parent));
		finish(child);
		EXPECT_TRUE(isDisposed(parent));
	}

	TEST_F(Ordering, ImmediateSuccessorIsTheFirstOfHighestPriority)
	{
		Task *writer = submit({out(A, 64)});
		Task *low = submit({in(A, 64)}, nullptr, 0, 1);
		Task *high1 = submit({in(A, 64)}, nullptr, 0, 5);
		Task *high2 = submit({in(A, 64)}, nullptr, 0, 5);

		// A worker that has just run the writer, with no successor yet.
		writer->setMemoryPlace(&_memory);
		ASSERT_TRUE(writer->markAsFinished(&_cpu));
		DataAccessRegistration::unregisterTaskDataAccesses(writer, &_cpu, _cpu.getDependencyData(), nullptr, false);
		writer->setMemoryPlace(nullptr);
		if (writer->markAsReleased())
			dispose(writer);

		EXPECT_EQ(_cpu.getFirstSuccessor(), high1);
		EXPECT_TRUE(isReady(low));
		EXPECT_TRUE(isReady(high2));
		EXPECT_FALSE(isReady(high1));
		_cpu.setFirstSuccessor(nullptr);
		_ready.push_back(high1);
		for (Task *task : {low, high1, high2})
			finish(task);
	}

	// Taskwaits.

	TEST_F(Taskwait, WakesTheTaskOnceWhenChildrenFinish)
	{
		Task *parent = submit({inout(A, 128)});
		Task *child1 = submit({out(A, 64)}, parent);
		Task *child2 = submit({out(B, 64)}, parent);

		DataAccessRegistration::handleEnterTaskwait(parent, &_cpu, _cpu.getDependencyData());
		ASSERT_FALSE(parent->markAsBlocked());
		finish(child1);
		finish(child2);

		TaskArgs *args = static_cast<TaskArgs *>(parent->getArgsBlock());
		int wakeUps = (int) std::count(_ready.begin(), _ready.end(), parent) - 1 + (args->_wokenUp ? 1 : 0);
		EXPECT_EQ(wakeUps, 1);
		EXPECT_TRUE(parent->canBeWokenUp());

		parent->markAsUnblocked();
		DataAccessRegistration::handleExitTaskwait(parent, &_cpu, _cpu.getDependencyData());
		// The children after the taskwait start a new layer.
		Task *child3 = submit({in(A, 64)}, parent);
		EXPECT_TRUE(isReady(child3));
		finish(child3);
		finish(parent);
	}

	// Fragments whose data is home are released together, a batch at a
	// time: more regions than one batch holds, from two children, still
	// wake the task once, only after the last one, and leave nothing behind.
	TEST_F(Taskwait, ManyRegionsWakeTheTaskOnceAfterTheLastChild)
	{
		constexpr int REGIONS = 40;
		static char many[2][REGIONS * 4];
		Task *parent = submit({});
		Task *children[2];
		for (int c = 0; c < 2; c++) {
			TaskArgs *args = new TaskArgs();
			for (int i = 0; i < REGIONS; i++)
				args->_declarations.push_back(out(&many[c][i * 4], 2));
			children[c] = submit(args, parent);
			ASSERT_TRUE(isReady(children[c]));
		}
		TaskArgs *parentArgs = static_cast<TaskArgs *>(parent->getArgsBlock());
		auto wakeUps = [&]() {
			return (int) std::count(_ready.begin(), _ready.end(), parent) - 1 + (parentArgs->_wokenUp ? 1 : 0);
		};

		DataAccessRegistration::handleEnterTaskwait(parent, &_cpu, _cpu.getDependencyData());
		ASSERT_FALSE(parent->markAsBlocked());
		finish(children[0]);
		EXPECT_EQ(wakeUps(), 0);
		finish(children[1]);
		EXPECT_EQ(wakeUps(), 1);
		EXPECT_TRUE(parent->canBeWokenUp());

		parent->markAsUnblocked();
		DataAccessRegistration::handleExitTaskwait(parent, &_cpu, _cpu.getDependencyData());
		EXPECT_TRUE(parent->getDataAccesses()._subaccessBottomMap.empty());
		Task *after = submit({in(&many[0][0], 2), in(&many[1][(REGIONS - 1) * 4], 2)}, parent);
		EXPECT_TRUE(isReady(after));
		finish(after);
		finish(parent);
	}

	TEST_F(Taskwait, WithoutChildrenChangesNothing)
	{
		Task *parent = submit({inout(A, 64)});
		int countdown = parent->getPendingChildTasks();
		DataAccessRegistration::handleEnterTaskwait(parent, &_cpu, _cpu.getDependencyData());
		EXPECT_EQ(parent->getPendingChildTasks(), countdown);
		DataAccessRegistration::handleExitTaskwait(parent, &_cpu, _cpu.getDependencyData());
		finish(parent);
	}

	// The walk that creates taskwait fragments hands the waiting task's lock
	// over to each child's lock and back.  In that window another thread may
	// finish the child whose object was just linked, so the fragment made for
	// it becomes removable while later fragments do not exist yet.  The live
	// fragment count then touched zero mid-walk and lowered the wake-up
	// countdown once for that fragment and once more for the last one: two
	// decrements for one raise.
	TEST_F(Taskwait, HandOverWindowLowersTheCountdownOnce)
	{
		// The walk meets child1's region first.
		Task *parent = submit({});
		Task *child1 = submit({out(A, 64)}, parent);
		Task *child2 = submit({out(A + 64, 64)}, parent);
		ASSERT_TRUE(isReady(child1) && isReady(child2));

		static Task *finishInWindow;
		static EngineFixture *fixture;
		finishInWindow = child1;
		fixture = this;
		DataAccessRegistration::_handOverWindowHook = [](Task *) {
			if (finishInWindow != nullptr) {
				Task *child = finishInWindow;
				finishInWindow = nullptr;
				fixture->finish(child);
			}
		};

		// Parent's own unit and two live children.
		ASSERT_EQ(parent->getPendingChildTasks(), 2);
		DataAccessRegistration::handleEnterTaskwait(parent, nullptr, _cpu.getDependencyData());
		DataAccessRegistration::_handOverWindowHook = nullptr;
		finish(child2);

		// Every child and the taskwait gave back what they took: only the
		// parent's own unit is left.
		EXPECT_EQ(parent->getPendingChildTasks(), 0);
		EXPECT_FALSE(static_cast<TaskArgs *>(parent->getArgsBlock())->_wokenUp);
		EXPECT_EQ(std::count(_ready.begin(), _ready.end(), parent), 1);

		DataAccessRegistration::handleExitTaskwait(parent, &_cpu, _cpu.getDependencyData());
		finish(parent);
	}

	// A task with the wait flag whose body ended enters a taskwait without a
	// compute place and gives up its own unit.  When the engine is the last
	// to lower the countdown (here the child was weak and finished before
	// its predecessor), the task must complete its delayed release, not be
	// handed to the scheduler, whose worker would run its body again.
	TEST_F(Taskwait, DelayedReleaseEndedByTheEngineIsNotRescheduled)
	{
		Task *writer = submit({out(A, 64)});
		Task *waiting = submit({inout(A, 64, true)}, nullptr, 1 << Task::wait_flag);
		Task *after = submit({in(A, 64)});
		ASSERT_TRUE(isReady(waiting));
		Task *child = submit({out(A, 64, true)}, waiting);
		ASSERT_TRUE(isReady(child));
		finish(child);

		finish(waiting);
		EXPECT_FALSE(isDisposed(waiting));
		ASSERT_EQ(std::count(_ready.begin(), _ready.end(), waiting), 1);

		finish(writer);
		EXPECT_EQ(std::count(_ready.begin(), _ready.end(), waiting), 1) << "the finished task was scheduled again";
		EXPECT_EQ(_delayedRelease, (std::vector<Task *> {waiting}));
		EXPECT_TRUE(isDisposed(waiting));
		EXPECT_TRUE(isReady(after));
		finish(after);
	}

	// Completing a commutative access's fragments at a taskwait must not hand
	// its region back: the task still runs after the taskwait, and a sibling
	// commutative task would get in while it does.
	TEST_F(Taskwait, CommutativeRegionStaysHeldAcrossTaskwait)
	{
		Task *first = submit({commutative(A, 64)});
		Task *second = submit({commutative(A, 64)});
		ASSERT_TRUE(isReady(first));
		ASSERT_FALSE(isReady(second));

		Task *child = submit({out(A, 32)}, first);
		DataAccessRegistration::handleEnterTaskwait(first, &_cpu, _cpu.getDependencyData());
		ASSERT_FALSE(first->markAsBlocked());
		finish(child);
		first->markAsUnblocked();
		DataAccessRegistration::handleExitTaskwait(first, &_cpu, _cpu.getDependencyData());

		EXPECT_FALSE(isReady(second)) << "a sibling got the commutative region while its holder still runs";
		finish(first);
		EXPECT_TRUE(isReady(second));
		finish(second);
	}

	// A strong commutative task holds its bytes at the scoreboard, and its
	// child's commutative access over them waited for that hold while the
	// parent waited for the child in a taskwait: neither ever went on.  The
	// child takes the bytes over; its sibling over the same bytes waits for
	// it, and a sibling of the parent waits for all of them.
	TEST_F(Taskwait, CommutativeChildOfACommutativeParentInATaskwaitRuns)
	{
		Task *parent = submit({commutative(A, 64)});
		Task *other = submit({commutative(A, 64)});
		ASSERT_TRUE(isReady(parent));
		ASSERT_FALSE(isReady(other));

		Task *child = submit({commutative(A, 32)}, parent);
		Task *sibling = submit({commutative(A, 64)}, parent);
		ASSERT_TRUE(isReady(child)) << "the child waits for its parent's hold";
		EXPECT_FALSE(isReady(sibling)) << "two children ran over the same bytes at once";

		DataAccessRegistration::handleEnterTaskwait(parent, &_cpu, _cpu.getDependencyData());
		ASSERT_FALSE(parent->markAsBlocked());
		finish(child);
		ASSERT_TRUE(isReady(sibling));
		EXPECT_FALSE(isReady(other));
		finish(sibling);
		parent->markAsUnblocked();
		DataAccessRegistration::handleExitTaskwait(parent, &_cpu, _cpu.getDependencyData());

		EXPECT_FALSE(isReady(other)) << "a sibling got the commutative region while its holder still runs";
		finish(parent);
		ASSERT_TRUE(isReady(other));
		finish(other);
	}

	// The parent's body ends while its child still holds the bytes: the
	// parent's own hold ends beneath the child's, and the parent's sibling
	// waits for the child.
	TEST_F(Taskwait, CommutativeParentEndsBeforeItsCommutativeChild)
	{
		Task *parent = submit({commutative(A, 64)});
		Task *other = submit({commutative(A, 16)});
		Task *child = submit({commutative(A, 32)}, parent);
		ASSERT_TRUE(isReady(child));
		finish(parent);
		EXPECT_FALSE(isReady(other)) << "a task got bytes that a running task holds";
		finish(child);
		ASSERT_TRUE(isReady(other));
		finish(other);
	}
}

namespace {
	// Commutative and concurrent satisfiability can travel alone, in an
	// operation that a drain on another thread still holds, while the task
	// that sent it is made ready by its other access, runs and ends, and its
	// read and write satisfiability reach the successor first.  The successor
	// must not be removed (and its task disposed of) before the held
	// operation reaches it.
	struct LateKindCase {
		const char *_name;
		Declaration (*_first)(void *start, size_t length);
		Declaration (*_middle)(void *start, size_t length);
		bool _heldCarriesConcurrent;
	};

	Declaration concurrentOf(void *start, size_t length)
	{
		return concurrent(start, length);
	}

	Declaration commutativeOf(void *start, size_t length)
	{
		return commutative(start, length);
	}

	void PrintTo(const LateKindCase &c, std::ostream *out)
	{
		*out << c._name;
	}

	class LateKindTest : public EngineFixture, public ::testing::WithParamInterface<LateKindCase> {
	};

	TEST_P(LateKindTest, SuccessorWaitsForEveryKindBeforeRemoval)
	{
		const LateKindCase &c = GetParam();
		Task *first = submit({c._first(A, 16)});
		Task *other = submit({out(B, 16)});
		Task *middle = submit({c._middle(A, 16), inout(B, 16)});
		Task *weak = submit({in(A, 16, true)});
		Task *last = submit({in(A, 16)});
		ASSERT_TRUE(isReady(weak));
		finish(weak);

		CPUDependencyData held;
		finishWithoutDrain(first, held);
		drainUntil(held, weak);
		ASSERT_EQ(held._delayedOperations.size(), 1u);
		const CPUDependencyData::UpdateOperation &operation = held._delayedOperations.front();
		EXPECT_EQ(operation._makeConcurrentSatisfied, c._heldCarriesConcurrent);
		EXPECT_EQ(operation._makeCommutativeSatisfied, !c._heldCarriesConcurrent);
		EXPECT_FALSE(operation._makeReadSatisfied || operation._makeWriteSatisfied || operation._setReductionInfo || operation._makeTopmost);

		finish(other);
		ASSERT_TRUE(isReady(middle));
		finish(middle);
		if (isDisposed(weak)) {
			ADD_FAILURE() << "removed with an operation for it still queued";
			// The queued operation names a task that is gone.
			held._delayedOperations.clear();
			held._removableTasks.clear();
			return;
		}

		DataAccessRegistration::processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(held, &_cpu, true);
		EXPECT_TRUE(isDisposed(weak));
		EXPECT_TRUE(isDisposed(first));
		ASSERT_TRUE(isReady(last));
		finish(last);
	}

	INSTANTIATE_TEST_SUITE_P(Kinds, LateKindTest, ::testing::Values(
		LateKindCase {"commutative_after_concurrent", concurrentOf, commutativeOf, false},
		LateKindCase {"concurrent_after_commutative", commutativeOf, concurrentOf, true}),
		[](const ::testing::TestParamInfo<LateKindCase> &info) { return std::string(info.param._name); });
}
