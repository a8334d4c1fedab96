// Early release driven step by step: which successors a release lets in,
// what it leaves for the task's end, and the release's errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.hpp"
#include "dependencies/linear-regions-fragmented/DataAccess.hpp"

using namespace DependencyTest;

// The tests submit a releasing task and its successors over parts of one array, call release()
// where a task body would have the directive, and look at which successors are ready before and
// after the releaser finishes. ReleaseTest runs that sequence over a table of cases. The other
// tests look at what the table cannot show: the pieces a release leaves, their locations, repeated
// releases, children and the fatal error. Tasks are finished in an order their dependencies allow,
// so each must be ready before its own finish.
EngineFixture *EngineFixture::_current = nullptr;

namespace {
	// Only the addresses matter, since the tasks here are given no bodies that touch the array.
	char A[256];

	class EarlyRelease : public EngineFixture {
	protected:
		//! The release directive of task's body over [start, start + length).
		void release(Task *task, void *start, size_t length, DataAccessType type, bool weak = false)
		{
			// The task has a memory place only during the call, as if it were running there;
			// strong pieces take it as their location.
			task->setMemoryPlace(&_memory);
			DataAccessRegistration::releaseAccessRegion(task, DataAccessRegion(start, length), type, weak,
				&_cpu, _cpu.getDependencyData());
			task->setMemoryPlace(nullptr);
		}

		//! The access piece of task that starts at start.
		static DataAccess *pieceAt(Task *task, void *start)
		{
			// Stays null unless a piece starts exactly at start. The result points into the task's
			// own accesses, so callers hold the task's access lock while they use it.
			DataAccess *result = nullptr;
			task->getDataAccesses()._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				if (position->getAccessRegion().getStartAddress() == start)
					result = &(*position);
				return true;
			});
			return result;
		}
	};

	struct Successor {
		Declaration _declaration;
		//! Ready once the release is done, before the releasing task ends.
		bool _readyAfterRelease;
	};

	struct ReleaseCase {
		const char *_name;
		std::vector<Declaration> _releaser;
		size_t _flags;
		// Never registered: it only carries the region, type and weakness passed to release().
		Declaration _release;
		std::vector<Successor> _successors;
	};

	// Found by googletest, which then prints the case's name in place of its raw bytes.
	void PrintTo(const ReleaseCase &c, std::ostream *out)
	{
		*out << c._name;
	}

	// WithParamInterface adds only the parameter; TestWithParam would bring in a second
	// testing::Test base beside the fixture's.
	class ReleaseTest : public EarlyRelease, public ::testing::WithParamInterface<ReleaseCase> {
	};

	TEST_P(ReleaseTest, LetsInSuccessorsOfTheReleasedPartOnly)
	{
		const ReleaseCase &c = GetParam();
		TaskArgs *args = new TaskArgs();
		args->_declarations = c._releaser;
		Task *releaser = submit(args, nullptr, c._flags);
		ASSERT_TRUE(isReady(releaser));

		std::vector<Task *> successors;
		for (const Successor &successor : c._successors) {
			// Successors go in by table order, so a later one may also wait for an earlier one
			// that overlaps it, not just for the releaser.
			successors.push_back(submit({successor._declaration}));
			EXPECT_FALSE(isReady(successors.back())) << "successor " << successors.size() - 1 << " did not wait";
		}

		release(releaser, c._release._start, c._release._length, c._release._type, c._release._weak);
		for (size_t i = 0; i < successors.size(); i++)
			EXPECT_EQ(isReady(successors[i]), c._successors[i]._readyAfterRelease) << "successor " << i;

		// The record was claimed for the call only.
		ASSERT_TRUE(_cpu.getDependencyData().claim());
		ASSERT_TRUE(_cpu.getDependencyData().release());

		finish(releaser);
		// Readiness is checked right before each finish, not for all at once: in the commutative
		// case the out successor becomes ready only when the commutative one before it has
		// finished.
		for (size_t i = 0; i < successors.size(); i++) {
			ASSERT_TRUE(isReady(successors[i])) << "successor " << i << " after the end";
			finish(successors[i]);
		}
	}

	// In the first case bytes 32 to 64 of 0 to 96 are released. The reader of exactly those bytes
	// gets in, while the reader of 16 to 48 still waits for 16 to 32. A release may also span
	// memory the task never declared: 0 to 128 covers both writes of 32 bytes and skips the gaps.
	// The names become test names, so they keep to letters, digits and underscores.
	INSTANTIATE_TEST_SUITE_P(Releases, ReleaseTest, ::testing::Values(
		ReleaseCase {"middle_of_a_write", {out(A, 96)}, 0, out(A + 32, 32),
			{{in(A + 32, 32), true}, {in(A, 32), false}, {in(A + 64, 32), false}, {in(A + 16, 32), false}}},
		ReleaseCase {"whole_read", {in(A, 64)}, 0, in(A, 64), {{out(A, 64), true}}},
		ReleaseCase {"readwrite_prefix", {inout(A, 64)}, 0, inout(A, 16), {{inout(A, 16), true}, {inout(A + 16, 48), false}}},
		ReleaseCase {"several_accesses_in_order", {out(A, 32), out(A + 64, 32)}, 0, out(A, 128),
			{{in(A, 32), true}, {in(A + 64, 32), true}}},
		ReleaseCase {"memory_the_task_never_declared", {out(A, 32)}, 0, out(A + 64, 64), {{in(A, 32), false}}},
		ReleaseCase {"empty_region", {out(A, 32)}, 0, out(A + 8, 0), {{in(A, 32), false}}},
		ReleaseCase {"concurrent", {concurrent(A, 32)}, 0, concurrent(A, 32), {{out(A, 32), true}}},
		ReleaseCase {"commutative_hands_back_its_region", {commutative(A, 32)}, 0, commutative(A, 32),
			{{commutative(A, 32), true}, {out(A, 32), false}}},
		ReleaseCase {"weak_access", {inout(A, 32, true)}, 0, inout(A, 32, true), {{out(A, 32), true}}},
		ReleaseCase {"weak_commutative", {commutative(A, 32, true)}, 0, commutative(A, 32, true), {{out(A, 32), true}}},
		// Registration made the weak declaration strong; the release still
		// names it weak, as the program wrote it.
		ReleaseCase {"weak_release_of_a_final_task", {out(A, 32, true)}, 1 << Task::final_flag, out(A, 32, true),
			{{in(A, 32), true}}}),
		[](const ::testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param._name); });

	TEST_F(EarlyRelease, MiddleLeavesThreePiecesAndTheEndsForTheTaskEnd)
	{
		Task *releaser = submit({out(A, 96)});
		release(releaser, A + 32, 32, WRITE_ACCESS_TYPE);

		// The release cuts the single access at 32 and 64, and the pieces keep its type.
		EXPECT_EQ(pieces(releaser, A), (std::vector<Piece> {
			{0, 32, WRITE_ACCESS_TYPE, false}, {32, 32, WRITE_ACCESS_TYPE, false}, {64, 32, WRITE_ACCESS_TYPE, false}}));
		releaser->getDataAccesses()._lock.lock();
		EXPECT_FALSE(pieceAt(releaser, A)->complete());
		EXPECT_TRUE(pieceAt(releaser, A + 32)->complete());
		EXPECT_FALSE(pieceAt(releaser, A + 64)->complete());
		releaser->getDataAccesses()._lock.unlock();

		// Submitted after the release and spanning all three pieces, so the two ends still hold it
		// back until the releaser finishes.
		Task *later = submit({in(A, 96)});
		EXPECT_FALSE(isReady(later));
		finish(releaser);
		EXPECT_TRUE(isReady(later));
		finish(later);
	}

	TEST_F(EarlyRelease, SecondReleaseOfTheSamePartChangesNothing)
	{
		Task *releaser = submit({out(A, 64)});
		Task *reader = submit({in(A, 32)});
		Task *other = submit({in(A + 32, 32)});
		release(releaser, A, 32, WRITE_ACCESS_TYPE);
		ASSERT_TRUE(isReady(reader));
		// The released piece may be gone from the graph by now.
		finish(reader);
		release(releaser, A, 32, WRITE_ACCESS_TYPE);
		// A second entry would mean that the repeated release had made the reader ready twice.
		EXPECT_EQ(std::count(_ready.begin(), _ready.end(), reader), 1);
		EXPECT_FALSE(isReady(other));
		finish(releaser);
		ASSERT_TRUE(isReady(other));
		finish(other);
	}

	TEST_F(EarlyRelease, StrongPieceTakesTheTaskMemoryPlaceWeakPieceKeepsItsLocation)
	{
		Task *releaser = submit({out(A, 32), out(A + 64, 32, true)});
		release(releaser, A, 32, WRITE_ACCESS_TYPE);
		release(releaser, A + 64, 32, WRITE_ACCESS_TYPE, true);
		releaser->getDataAccesses()._lock.lock();
		// The place was already taken off the task when release() returned, so this location was
		// recorded during the call.
		EXPECT_EQ(pieceAt(releaser, A)->getLocation(), &_memory);
		EXPECT_NE(pieceAt(releaser, A + 64)->getLocation(), &_memory);
		EXPECT_TRUE(pieceAt(releaser, A + 64)->complete());
		releaser->getDataAccesses()._lock.unlock();
		finish(releaser);
	}

	// The children's work is still ahead of the parent's successor: the
	// release completes the parent's access, the children's last objects
	// then lead to the successor.
	TEST_F(EarlyRelease, SuccessorOfAParentStillWaitsForItsChildren)
	{
		// next is a sibling submitted before the child, yet the child goes first because it works
		// inside the parent's access.
		Task *parent = submit({inout(A, 64)});
		Task *next = submit({out(A, 64)});
		Task *child = submit({in(A, 32)}, parent);
		ASSERT_TRUE(isReady(child));
		release(parent, A, 64, READWRITE_ACCESS_TYPE);
		EXPECT_FALSE(isReady(next));
		// The child finishes before the parent does, so that only the release, and not the
		// parent's end, can explain next becoming ready.
		finish(child);
		EXPECT_TRUE(isReady(next)) << "the released parent access held its successor back";
		finish(parent);
		finish(next);
	}

	// The alias gives these tests a suite name ending in DeathTest, which googletest runs ahead of
	// the other suites.
	typedef EarlyRelease EarlyReleaseDeathTest;

	TEST_F(EarlyReleaseDeathTest, OtherTypeThanTheCompleteTypeIsFatal)
	{
		// EXPECT_DEATH searches the error output for this as a regular expression, so special
		// characters in a changed message need escaping.
		const char *message = "Error: The 'release' construct does not currently support the type downgrade of dependencies; "
			"the dependency type specified at that construct must be its complete type";
		struct DeathCase {
			const char *_name;
			std::vector<Declaration> _declarations;
			Declaration _release;
		};
		// In the second case the read and the write of the same bytes merge into a readwrite, so
		// releasing them as a write names only half of it. In the third the first 32 bytes match,
		// but the read over the next 32 does not.
		const DeathCase cases[] = {
			{"read for readwrite", {inout(A, 32)}, in(A, 32)},
			{"write for a read then write merge", {in(A, 32), out(A, 32)}, out(A, 32)},
			{"second access of another type", {out(A, 32), in(A + 32, 32)}, out(A, 64)},
		};
		for (const DeathCase &c : cases) {
			SCOPED_TRACE(c._name);
			// The block runs in a child process, so its task never enters this process's graph and
			// needs no finish.
			EXPECT_DEATH({
				TaskArgs *args = new TaskArgs();
				args->_declarations = c._declarations;
				Task *task = submit(args);
				release(task, c._release._start, c._release._length, c._release._type, c._release._weak);
			}, message);
		}
	}
}
