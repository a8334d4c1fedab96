// The commutative scoreboard on its own: tasks with hand-made access objects
// are offered and their ranges released step by step, and after each step
// the answer, the tasks made ready and the entries (range, availability,
// participants) are compared with the expected ones.  Random sequences of
// offers and releases are also compared with a byte-by-byte model of the
// same rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DependencyTestSupport.hpp"
#include "dependencies/linear-regions-fragmented/CommutativeScoreboard.hpp"
#include "dependencies/linear-regions-fragmented/DataAccess.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "dependencies/linear-regions-fragmented/TaskDataAccesses.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"

using namespace DependencyTest;

namespace {
	alignas(64) char memory[256];

	//! One access of a test task: bytes [offset, offset + length) of memory.
	struct Range {
		size_t _offset;
		size_t _length;
		DataAccessType _type;
		bool _weak;
	};

	Range comm(size_t offset, size_t length)
	{
		return Range {offset, length, COMMUTATIVE_ACCESS_TYPE, false};
	}

	Range weakComm(size_t offset, size_t length)
	{
		return Range {offset, length, COMMUTATIVE_ACCESS_TYPE, true};
	}

	Range read(size_t offset, size_t length)
	{
		return Range {offset, length, READ_ACCESS_TYPE, false};
	}

	const int FREE = -1;

	//! An entry as tests see it; the holder (FREE for none) and the
	//! participants by task number.
	struct EntryView {
		size_t _offset;
		size_t _length;
		int _holder;
		std::vector<int> _participants;

		bool operator==(const EntryView &other) const
		{
			return (_offset == other._offset) && (_length == other._length)
				&& (_holder == other._holder) && (_participants == other._participants);
		}
	};

	std::ostream &operator<<(std::ostream &o, const EntryView &entry)
	{
		o << "[" << entry._offset << "+" << entry._length;
		if (entry._holder == FREE)
			o << " free {";
		else
			o << " held by " << entry._holder << " {";
		for (int participant : entry._participants)
			o << " " << participant;
		return o << " }]";
	}

	//! Released bytes of one task; a length of 0 releases each of its strong
	//! commutative accesses whole, as the end of the task does.
	struct Release {
		int _task;
		size_t _offset;
		size_t _length;
	};

	struct Step {
		//! Offer this task, or release _releases when it is -1.
		int _offer;
		bool _acquired;
		std::vector<Release> _releases;
		//! Tasks made ready by the releases, in order.
		std::vector<int> _ready;
		//! The entries afterwards.
		std::vector<EntryView> _entries;
	};

	Step offer(int task, bool acquired, std::vector<EntryView> entries)
	{
		return Step {task, acquired, {}, {}, entries};
	}

	Step release(std::vector<Release> releases, std::vector<int> ready, std::vector<EntryView> entries)
	{
		return Step {-1, false, releases, ready, entries};
	}

	struct Scenario {
		const char *_name;
		//! The accesses of each task; task numbers follow task addresses, the
		//! order in which the scoreboard evaluates candidates.
		std::vector<std::vector<Range>> _tasks;
		std::vector<Step> _steps;
		//! The parent of each task by number, -1 for none; when given, task
		//! numbers follow creation instead (a parent comes first), and the
		//! steps must not depend on the order of candidates.
		std::vector<int> _parents = {};
	};

	std::ostream &operator<<(std::ostream &o, const Scenario &scenario)
	{
		return o << scenario._name;
	}

	class ScoreboardFixture : public ::testing::Test {
	protected:
		std::vector<Task *> _tasks;
		CPUDependencyData _record;

		void SetUp() override
		{
			ASSERT_TRUE(CommutativeScoreboard::empty());
		}

		void TearDown() override
		{
			// A failed scenario may leave entries behind: drop them, so that
			// the next one starts from an empty scoreboard.
			CommutativeScoreboard::_lock.lock();
			while (!CommutativeScoreboard::_map.empty())
				CommutativeScoreboard::_map.erase(CommutativeScoreboard::_map.begin());
			CommutativeScoreboard::_lock.unlock();

			// Children before their parents.
			for (auto task = _tasks.rbegin(); task != _tasks.rend(); ++task) {
				TaskDataAccesses &accessStructures = (*task)->getDataAccesses();
				accessStructures._accesses.deleteAll([](DataAccess *access) {
					access->markAsDiscounted();
					ObjectAllocator<DataAccess>::deleteObject(access);
				});
				(*task)->unlinkFromParent();
				destroyTask(*task);
			}
			_record._satisfiedOriginators.clear();
		}

		void createTasks(const std::vector<std::vector<Range>> &declarations, const std::vector<int> &parents = {})
		{
			for (size_t i = 0; i < declarations.size(); i++) {
				Task *parent = (parents.empty() || (parents[i] < 0)) ? nullptr : _tasks[parents[i]];
				_tasks.push_back(createTask(parent, new TaskArgs()));
			}
			if (parents.empty())
				std::sort(_tasks.begin(), _tasks.end(), std::less<Task *>());

			for (size_t i = 0; i < declarations.size(); i++) {
				TaskDataAccesses &accessStructures = _tasks[i]->getDataAccesses();
				for (const Range &range : declarations[i]) {
					DataAccess *access = DataAccessRegistration::createAccess(_tasks[i], access_type, range._type, range._weak,
						DataAccessRegion(memory + range._offset, range._length), no_reduction_type_and_operator, no_reduction_index);
					accessStructures._accesses.insert(*access);
					if ((range._type == COMMUTATIVE_ACCESS_TYPE) && !range._weak)
						accessStructures._totalCommutativeBytes += range._length;
				}
			}
		}

		int number(Task *task) const
		{
			return (int) (std::find(_tasks.begin(), _tasks.end(), task) - _tasks.begin());
		}

		std::vector<EntryView> entries()
		{
			std::vector<EntryView> result;
			CommutativeScoreboard::_lock.lock();
			for (CommutativeScoreboard::entry_t &entry : CommutativeScoreboard::_map) {
				EntryView view {(size_t) ((char *) entry.getAccessRegion().getStartAddress() - memory),
					entry.getAccessRegion().getSize(), entry.available() ? FREE : number(entry._holder), {}};
				for (Task *participant : entry._participants)
					view._participants.push_back(number(participant));
				std::sort(view._participants.begin(), view._participants.end());
				result.push_back(view);
			}
			CommutativeScoreboard::_lock.unlock();
			return result;
		}

		bool offerTask(int task)
		{
			CommutativeScoreboard::_lock.lock();
			bool acquired = CommutativeScoreboard::addAndEvaluateTask(_tasks[task], _record);
			CommutativeScoreboard::_lock.unlock();
			EXPECT_TRUE(_record._acquiredCommutativeScoreboardEntries.empty());
			return acquired;
		}

		std::vector<int> releaseRanges(const std::vector<Release> &releases)
		{
			for (const Release &release : releases) {
				Task *task = _tasks[release._task];
				if (release._length != 0) {
					_record._releasedCommutativeRegions.emplace_back(task, DataAccessRegion(memory + release._offset, release._length));
					continue;
				}
				task->getDataAccesses()._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
					if ((position->getType() == COMMUTATIVE_ACCESS_TYPE) && !position->isWeak())
						_record._releasedCommutativeRegions.emplace_back(task, position->getAccessRegion());
					return true;
				});
			}

			CommutativeScoreboard::_lock.lock();
			CommutativeScoreboard::processReleasedCommutativeRegions(_record);
			CommutativeScoreboard::_lock.unlock();
			EXPECT_TRUE(_record._releasedCommutativeRegions.empty());
			EXPECT_TRUE(_record._acquiredCommutativeScoreboardEntries.empty());

			std::vector<int> ready;
			for (Task *task : _record._satisfiedOriginators)
				ready.push_back(number(task));
			_record._satisfiedOriginators.clear();
			return ready;
		}
	};

	class ScoreboardTest : public ScoreboardFixture, public ::testing::WithParamInterface<Scenario> {
	};

	TEST_P(ScoreboardTest, Steps)
	{
		const Scenario &scenario = GetParam();
		createTasks(scenario._tasks, scenario._parents);
		for (size_t i = 0; i < scenario._steps.size(); i++) {
			const Step &step = scenario._steps[i];
			SCOPED_TRACE("step " + std::to_string(i));
			if (step._offer >= 0) {
				EXPECT_EQ(offerTask(step._offer), step._acquired) << "offering task " << step._offer;
			} else {
				EXPECT_EQ(releaseRanges(step._releases), step._ready);
			}
			EXPECT_EQ(entries(), step._entries);
		}
		EXPECT_TRUE(CommutativeScoreboard::empty()) << "entries outlived their last participant";
	}

	INSTANTIATE_TEST_SUITE_P(Scenarios, ScoreboardTest, ::testing::Values(
		Scenario {"OneTaskOnEmptyScoreboard", {{comm(0, 100)}}, {
			offer(0, true, {{0, 100, 0, {0}}}),
			release({{0, 0, 0}}, {}, {}),
		}},
		// The holder keeps [0, 100); the newcomer splits it, joins the
		// overlap, and gets a free entry for the rest that it does not take.
		Scenario {"PartialOverlapSplitsAndWaits", {{comm(0, 100)}, {comm(50, 100)}}, {
			offer(0, true, {{0, 100, 0, {0}}}),
			offer(1, false, {{0, 50, 0, {0}}, {50, 50, 0, {0, 1}}, {100, 50, FREE, {1}}}),
			release({{0, 0, 0}}, {1}, {{50, 50, 1, {1}}, {100, 50, 1, {1}}}),
			release({{1, 0, 0}}, {}, {}),
		}},
		// One access over held entries and the gaps between them.
		Scenario {"RegionOverEntriesAndGaps", {{comm(16, 16)}, {comm(48, 16)}, {comm(0, 80)}}, {
			offer(0, true, {{16, 16, 0, {0}}}),
			offer(1, true, {{16, 16, 0, {0}}, {48, 16, 1, {1}}}),
			offer(2, false, {{0, 16, FREE, {2}}, {16, 16, 0, {0, 2}}, {32, 16, FREE, {2}}, {48, 16, 1, {1, 2}}, {64, 16, FREE, {2}}}),
			release({{0, 0, 0}}, {}, {{0, 16, FREE, {2}}, {16, 16, FREE, {2}}, {32, 16, FREE, {2}}, {48, 16, 1, {1, 2}}, {64, 16, FREE, {2}}}),
			release({{1, 0, 0}}, {2}, {{0, 16, 2, {2}}, {16, 16, 2, {2}}, {32, 16, 2, {2}}, {48, 16, 2, {2}}, {64, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}},
		// Task 1 needs [0, 16), which task 0 holds, and [32, 48): it must not
		// keep [32, 48) while it waits, so task 2 gets it.
		Scenario {"AllOrNothing", {{comm(0, 16)}, {comm(0, 16), comm(32, 16)}, {comm(32, 16)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, false, {{0, 16, 0, {0, 1}}, {32, 16, FREE, {1}}}),
			offer(2, true, {{0, 16, 0, {0, 1}}, {32, 16, 2, {1, 2}}}),
			release({{0, 0, 0}}, {}, {{0, 16, FREE, {1}}, {32, 16, 2, {1, 2}}}),
			release({{2, 0, 0}}, {1}, {{0, 16, 1, {1}}, {32, 16, 1, {1}}}),
			release({{1, 0, 0}}, {}, {}),
		}},
		// Candidates over the same piece are evaluated by address: the first
		// takes it, the others wait for its release.
		Scenario {"SeveralCandidatesForOnePiece", {{comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(3, true, {{0, 16, 3, {3}}}),
			offer(2, false, {{0, 16, 3, {2, 3}}}),
			offer(0, false, {{0, 16, 3, {0, 2, 3}}}),
			offer(1, false, {{0, 16, 3, {0, 1, 2, 3}}}),
			release({{3, 0, 0}}, {0}, {{0, 16, 0, {0, 1, 2}}}),
			release({{0, 0, 0}}, {1}, {{0, 16, 1, {1, 2}}}),
			release({{1, 0, 0}}, {2}, {{0, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}},
		// Waiters for different parts of the released range all run.
		Scenario {"SeveralCandidatesForDisjointPieces", {{comm(0, 16)}, {comm(16, 16)}, {comm(48, 16)}, {comm(0, 64)}}, {
			offer(3, true, {{0, 64, 3, {3}}}),
			offer(0, false, {{0, 16, 3, {0, 3}}, {16, 48, 3, {3}}}),
			offer(1, false, {{0, 16, 3, {0, 3}}, {16, 16, 3, {1, 3}}, {32, 32, 3, {3}}}),
			offer(2, false, {{0, 16, 3, {0, 3}}, {16, 16, 3, {1, 3}}, {32, 16, 3, {3}}, {48, 16, 3, {2, 3}}}),
			release({{3, 0, 0}}, {0, 1, 2}, {{0, 16, 0, {0}}, {16, 16, 1, {1}}, {48, 16, 2, {2}}}),
			release({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {}),
		}},
		// A task waiting on two ranges released in the same step is made
		// ready once.
		Scenario {"WaiterOfTwoRangesReleasedTogether", {{comm(0, 16)}, {comm(16, 16)}, {comm(0, 32)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 0, {0}}, {16, 16, 1, {1}}}),
			offer(2, false, {{0, 16, 0, {0, 2}}, {16, 16, 1, {1, 2}}}),
			release({{0, 0, 0}, {1, 0, 0}}, {2}, {{0, 16, 2, {2}}, {16, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}},
		// Task 0 waits for [0, 16), held by task 3, and [32, 48), held by task
		// 2 and wanted by task 1.  When task 2 releases, task 0 fails on
		// [0, 16), and drops from the step only those waiting for that piece:
		// task 1, which shares its later piece, takes it.  Dropping task 1
		// too would leave it waiting on a free piece for a release that may
		// never come: the holder of [0, 16) could be waiting for it.
		Scenario {"FailedCandidateKeepsSharersOfLaterPieces", {{comm(0, 16), comm(32, 16)}, {comm(32, 16)}, {comm(32, 16)}, {comm(0, 16)}}, {
			offer(3, true, {{0, 16, 3, {3}}}),
			offer(2, true, {{0, 16, 3, {3}}, {32, 16, 2, {2}}}),
			offer(0, false, {{0, 16, 3, {0, 3}}, {32, 16, 2, {0, 2}}}),
			offer(1, false, {{0, 16, 3, {0, 3}}, {32, 16, 2, {0, 1, 2}}}),
			release({{2, 0, 0}}, {1}, {{0, 16, 3, {0, 3}}, {32, 16, 1, {0, 1}}}),
			release({{3, 0, 0}}, {}, {{0, 16, FREE, {0}}, {32, 16, 1, {0, 1}}}),
			release({{1, 0, 0}}, {0}, {{0, 16, 0, {0}}, {32, 16, 0, {0}}}),
			release({{0, 0, 0}}, {}, {}),
		}},
		// The same tasks with the shared piece first: task 0 acquires it,
		// fails on the next one and gives it back, and task 1 is not dropped.
		Scenario {"FailedCandidateKeepsSharersOfEarlierPieces", {{comm(0, 16), comm(32, 16)}, {comm(0, 16)}, {comm(0, 16)}, {comm(32, 16)}}, {
			offer(3, true, {{32, 16, 3, {3}}}),
			offer(2, true, {{0, 16, 2, {2}}, {32, 16, 3, {3}}}),
			offer(0, false, {{0, 16, 2, {0, 2}}, {32, 16, 3, {0, 3}}}),
			offer(1, false, {{0, 16, 2, {0, 1, 2}}, {32, 16, 3, {0, 3}}}),
			release({{2, 0, 0}}, {1}, {{0, 16, 1, {0, 1}}, {32, 16, 3, {0, 3}}}),
			release({{3, 0, 0}}, {}, {{0, 16, 1, {0, 1}}, {32, 16, FREE, {0}}}),
			release({{1, 0, 0}}, {0}, {{0, 16, 0, {0}}, {32, 16, 0, {0}}}),
			release({{0, 0, 0}}, {}, {}),
		}},
		// Two waiters fail on the same held piece: the first drops the
		// second, whatever else the second waits for.
		Scenario {"FailedCandidateDropsSharersOfItsFailingPiece", {{comm(0, 16), comm(32, 16)}, {comm(0, 16), comm(48, 16)}, {comm(32, 16), comm(48, 16)}, {comm(0, 16)}}, {
			offer(3, true, {{0, 16, 3, {3}}}),
			offer(2, true, {{0, 16, 3, {3}}, {32, 16, 2, {2}}, {48, 16, 2, {2}}}),
			offer(0, false, {{0, 16, 3, {0, 3}}, {32, 16, 2, {0, 2}}, {48, 16, 2, {2}}}),
			offer(1, false, {{0, 16, 3, {0, 1, 3}}, {32, 16, 2, {0, 2}}, {48, 16, 2, {1, 2}}}),
			release({{2, 0, 0}}, {}, {{0, 16, 3, {0, 1, 3}}, {32, 16, FREE, {0}}, {48, 16, FREE, {1}}}),
			release({{3, 0, 0}}, {0}, {{0, 16, 0, {0, 1}}, {32, 16, 0, {0}}, {48, 16, FREE, {1}}}),
			release({{0, 0, 0}}, {1}, {{0, 16, 1, {1}}, {48, 16, 1, {1}}}),
			release({{1, 0, 0}}, {}, {}),
		}},
		// A holder gives back part of its range first (an early release).
		Scenario {"PartialReleaseOfAHolder", {{comm(0, 64)}, {comm(32, 16)}}, {
			offer(0, true, {{0, 64, 0, {0}}}),
			offer(1, false, {{0, 32, 0, {0}}, {32, 16, 0, {0, 1}}, {48, 16, 0, {0}}}),
			release({{0, 32, 32}}, {1}, {{0, 32, 0, {0}}, {32, 16, 1, {1}}}),
			release({{0, 0, 32}}, {}, {{32, 16, 1, {1}}}),
			release({{1, 0, 0}}, {}, {}),
		}},
		// Weak commutative and other accesses never create, join or hold an
		// entry.
		Scenario {"OnlyStrongCommutativeAccessesTakePart", {{weakComm(0, 16), comm(32, 16)}, {comm(0, 16), read(32, 16)}}, {
			offer(0, true, {{32, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {1}}, {32, 16, 0, {0}}}),
			release({{0, 0, 0}, {1, 0, 0}}, {}, {}),
		}},
		// A child's commutative access over bytes its parent holds takes
		// them over, and gives them back to the parent; an unrelated task
		// waits for both.  (The parent waits for its child: waiting for the
		// parent's hold was a deadlock.)
		Scenario {"ChildTakesOverItsParentsHold", {{comm(0, 32)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(0, true, {{0, 32, 0, {0}}}),
			offer(2, false, {{0, 16, 0, {0, 2}}, {16, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {0, 1, 2}}, {16, 16, 0, {0}}}),
			release({{1, 0, 0}}, {}, {{0, 16, 0, {0, 2}}, {16, 16, 0, {0}}}),
			release({{0, 0, 0}}, {2}, {{0, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}, {-1, 0, -1}},
		// Two children of one holder exclude each other: the second runs
		// once the first gives the bytes back to the parent.
		Scenario {"ChildrenOfAHolderExcludeEachOther", {{comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {0, 1}}}),
			offer(2, false, {{0, 16, 1, {0, 1, 2}}}),
			release({{1, 0, 0}}, {2}, {{0, 16, 2, {0, 2}}}),
			release({{2, 0, 0}}, {}, {{0, 16, 0, {0}}}),
			release({{0, 0, 0}}, {}, {}),
		}, {-1, 0, 0}},
		// An unrelated waiter and the parent's second child are candidates
		// of one release, whatever their order: the waiter fails on the
		// parent's hold without dropping the child, which takes it over.
		Scenario {"WaiterFailingOnAParentsHoldKeepsItsChildren", {{comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {0, 1}}}),
			offer(2, false, {{0, 16, 1, {0, 1, 2}}}),
			offer(3, false, {{0, 16, 1, {0, 1, 2, 3}}}),
			release({{1, 0, 0}}, {3}, {{0, 16, 3, {0, 2, 3}}}),
			release({{3, 0, 0}}, {}, {{0, 16, 0, {0, 2}}}),
			release({{0, 0, 0}}, {2}, {{0, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}, {-1, 0, -1, 0}},
		// The parent ends first: its child keeps the bytes, and the waiter
		// gets them from the child.  A grandchild takes them over from the
		// child.
		Scenario {"ParentEndsBeneathItsChild", {{comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {0, 1}}}),
			offer(3, false, {{0, 16, 1, {0, 1, 3}}}),
			offer(2, true, {{0, 16, 2, {0, 1, 2, 3}}}),
			release({{0, 0, 0}}, {}, {{0, 16, 2, {1, 2, 3}}}),
			release({{2, 0, 0}}, {}, {{0, 16, 1, {1, 3}}}),
			release({{1, 0, 0}}, {3}, {{0, 16, 3, {3}}}),
			release({{3, 0, 0}}, {}, {}),
		}, {-1, 0, 1, -1}},
		// A child and its parent end in one step.
		Scenario {"ChildAndParentReleasedTogether", {{comm(0, 16)}, {comm(0, 16)}, {comm(0, 16)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 1, {0, 1}}}),
			offer(2, false, {{0, 16, 1, {0, 1, 2}}}),
			release({{1, 0, 0}, {0, 0, 0}}, {2}, {{0, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {}),
		}, {-1, 0, -1}},
		// A child that fails on a piece that an unrelated task holds gives
		// the piece it took over back to its parent.
		Scenario {"ChildGivesBackToItsParentOnFailure", {{comm(0, 16)}, {comm(16, 16)}, {comm(0, 32)}}, {
			offer(0, true, {{0, 16, 0, {0}}}),
			offer(1, true, {{0, 16, 0, {0}}, {16, 16, 1, {1}}}),
			offer(2, false, {{0, 16, 0, {0, 2}}, {16, 16, 1, {1, 2}}}),
			release({{1, 0, 0}}, {2}, {{0, 16, 2, {0, 2}}, {16, 16, 2, {2}}}),
			release({{2, 0, 0}}, {}, {{0, 16, 0, {0}}}),
			release({{0, 0, 0}}, {}, {}),
		}, {-1, -1, 0}}
	), [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param._name); });

	// A model of the rules one byte at a time: the bytes of one entry share
	// their availability and participants, so acquiring, failing on and
	// dropping the participants of an entry is the same as doing so for its
	// first byte and then the others.  (No task here has a parent.)
	class ScoreboardModel {
		static constexpr size_t BYTES = 64;

		const std::vector<std::vector<Range>> &_tasks;
		bool _available[BYTES];
		std::set<int> _participants[BYTES];

		template <typename ProcessorType>
		void forEachByte(int task, ProcessorType processor) const
		{
			for (const Range &range : _tasks[task]) {
				for (size_t byte = range._offset; byte < range._offset + range._length; byte++)
					processor(byte);
			}
		}

		//! Joins and acquires as in an offer or a re-evaluation; candidates is
		//! null for an offer.
		bool evaluate(int task, std::set<int> *candidates)
		{
			bool successful = true;
			std::vector<size_t> acquired;
			forEachByte(task, [&](size_t byte) {
				_participants[byte].insert(task);
				if (!successful)
					return;
				successful = _available[byte];
				if (successful) {
					_available[byte] = false;
					acquired.push_back(byte);
				} else if ((candidates != nullptr) && (candidates->size() > 1)) {
					// Those waiting for the byte failed on cannot have it either.
					for (int participant : _participants[byte]) {
						if (participant != task)
							candidates->erase(participant);
					}
				}
			});
			if (!successful) {
				for (size_t byte : acquired)
					_available[byte] = true;
			}
			return successful;
		}

	public:
		ScoreboardModel(const std::vector<std::vector<Range>> &tasks) :
			_tasks(tasks)
		{
			for (bool &available : _available)
				available = true;
		}

		bool offer(int task)
		{
			return evaluate(task, nullptr);
		}

		std::vector<int> release(const std::vector<Release> &releases)
		{
			std::set<int> candidates;
			for (const Release &release : releases) {
				auto releaseByte = [&](size_t byte) {
					EXPECT_EQ(_participants[byte].erase(release._task), 1u) << "model: byte " << byte;
					EXPECT_FALSE(_available[byte]) << "model: byte " << byte;
					candidates.insert(_participants[byte].begin(), _participants[byte].end());
					_available[byte] = true;
				};
				if (release._length != 0) {
					for (size_t byte = release._offset; byte < release._offset + release._length; byte++)
						releaseByte(byte);
				} else {
					forEachByte(release._task, releaseByte);
				}
			}

			std::vector<int> ready;
			std::set<int>::iterator next = candidates.begin();
			while (next != candidates.end()) {
				int candidate = *next;
				if (evaluate(candidate, &candidates))
					ready.push_back(candidate);
				next = candidates.upper_bound(candidate);
			}
			return ready;
		}
	};

	//! Tasks with one to three disjoint commutative ranges of 64 bytes, in
	//! multiples of 8 bytes so that ranges meet and overlap often.
	std::vector<std::vector<Range>> randomTasks(std::mt19937 &random, size_t count)
	{
		std::vector<std::vector<Range>> tasks(count);
		for (std::vector<Range> &task : tasks) {
			std::set<size_t> cuts;
			size_t ranges = std::uniform_int_distribution<size_t>(1, 3)(random);
			while (cuts.size() < 2 * ranges)
				cuts.insert(std::uniform_int_distribution<size_t>(0, 8)(random) * 8);
			std::vector<size_t> points(cuts.begin(), cuts.end());
			for (size_t i = 0; i + 1 < points.size(); i += 2)
				task.push_back(comm(points[i], points[i + 1] - points[i]));
		}
		return tasks;
	}

	class ScoreboardModelTest : public ScoreboardFixture, public ::testing::WithParamInterface<uint32_t> {
	};

	// Every task is offered once, in random order; between offers, and at
	// the end until none is left, random running tasks end (several in one
	// release step at times) or give back one of their ranges early.
	TEST_P(ScoreboardModelTest, RandomOffersAndReleases)
	{
		std::mt19937 random(GetParam());
		const size_t count = 12;
		std::vector<std::vector<Range>> declarations = randomTasks(random, count);
		createTasks(declarations);
		ScoreboardModel model(declarations);

		std::vector<int> order(count);
		for (size_t i = 0; i < count; i++)
			order[i] = (int) i;
		std::shuffle(order.begin(), order.end(), random);

		// Running tasks and the ranges each still holds.
		std::map<int, std::vector<Range>> running;
		size_t offered = 0;
		size_t finished = 0;
		while (finished < count) {
			bool doOffer = (offered < count) && (running.empty() || (std::uniform_int_distribution<int>(0, 1)(random) == 0));
			if (doOffer) {
				int task = order[offered++];
				SCOPED_TRACE("offering task " + std::to_string(task));
				bool acquired = offerTask(task);
				ASSERT_EQ(acquired, model.offer(task));
				if (acquired)
					running[task] = declarations[task];
				continue;
			}

			ASSERT_FALSE(running.empty()) << "tasks wait with nothing held: a lost wake-up";
			std::vector<Release> releases;
			std::vector<int> ended;
			// At least this one, and each other one time in four.
			int chosen = std::next(running.begin(), std::uniform_int_distribution<size_t>(0, running.size() - 1)(random))->first;
			for (auto &holder : running) {
				if ((holder.first == chosen) || (std::uniform_int_distribution<int>(0, 3)(random) == 0)) {
					std::vector<Range> &held = holder.second;
					if ((held.size() > 1) && (std::uniform_int_distribution<int>(0, 2)(random) == 0)) {
						// An early release of one range.
						releases.push_back(Release {holder.first, held.back()._offset, held.back()._length});
						held.pop_back();
					} else {
						for (const Range &range : held)
							releases.push_back(Release {holder.first, range._offset, range._length});
						ended.push_back(holder.first);
					}
				}
			}
			for (int task : ended) {
				running.erase(task);
				finished++;
			}

			SCOPED_TRACE("releasing " + std::to_string(releases.size()) + " ranges");
			std::vector<int> ready = releaseRanges(releases);
			ASSERT_EQ(ready, model.release(releases));
			for (int task : ready)
				running[task] = declarations[task];
		}
		EXPECT_TRUE(CommutativeScoreboard::empty());
	}

	INSTANTIATE_TEST_SUITE_P(Seeds, ScoreboardModelTest, ::testing::Range(1u, 201u));
}
