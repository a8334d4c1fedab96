// Commutative tasks through the whole engine, step by step: they run one at
// a time over shared bytes, in any order, all-or-nothing over several
// regions, ordered against accesses of other kinds, and weak commutative
// accesses hold nothing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineFixture.hpp"

using namespace DependencyTest;

EngineFixture *EngineFixture::_current = nullptr;

namespace {
	alignas(64) char A[256];
	alignas(64) char B[256];

	struct Op {
		//! Submit task _task (the next number) when true, otherwise finish it.
		bool _submit;
		int _task;
		std::vector<Declaration> _declarations;
		//! The submitted task's parent by number, -1 for the root.
		int _parent;
		//! The tasks that may run afterwards (ready and not finished).
		std::set<int> _running;
	};

	Op submit(int task, std::vector<Declaration> declarations, std::set<int> running, int parent = -1)
	{
		return Op {true, task, declarations, parent, running};
	}

	Op finish(int task, std::set<int> running)
	{
		return Op {false, task, {}, -1, running};
	}

	struct Scenario {
		const char *_name;
		std::vector<Op> _ops;
	};

	std::ostream &operator<<(std::ostream &o, const Scenario &scenario)
	{
		return o << scenario._name;
	}

	class CommutativeOrdering : public EngineFixture, public ::testing::WithParamInterface<Scenario> {
	protected:
		std::vector<Task *> _tasks;
		std::set<int> _finished;

		std::set<int> running() const
		{
			std::set<int> result;
			for (size_t i = 0; i < _tasks.size(); i++) {
				if (isReady(_tasks[i]) && (_finished.count((int) i) == 0))
					result.insert((int) i);
			}
			return result;
		}
	};

	TEST_P(CommutativeOrdering, Steps)
	{
		const std::vector<Op> &ops = GetParam()._ops;
		for (size_t i = 0; i < ops.size(); i++) {
			const Op &op = ops[i];
			SCOPED_TRACE("step " + std::to_string(i));
			if (op._submit) {
				ASSERT_EQ((size_t) op._task, _tasks.size());
				Task *parent = (op._parent >= 0) ? _tasks[op._parent] : nullptr;
				TaskArgs *args = new TaskArgs();
				args->_declarations = op._declarations;
				_tasks.push_back(EngineFixture::submit(args, parent));
			} else {
				finish(_tasks[op._task]);
				_finished.insert(op._task);
			}
			EXPECT_EQ(running(), op._running);
		}
	}

	INSTANTIATE_TEST_SUITE_P(Scenarios, CommutativeOrdering, ::testing::Values(
		// Task 1 waits for B; task 2, later in program order, runs first.
		Scenario {"LaterTaskRunsFirst", {
			submit(0, {out(B, 64)}, {0}),
			submit(1, {commutative(A, 64), in(B, 64)}, {0}),
			submit(2, {commutative(A, 64)}, {0, 2}),
			finish(2, {0}),
			finish(0, {1}),
			finish(1, {}),
		}},
		// Task 1's dependencies end while task 2 holds A: it waits at the
		// scoreboard until task 2 ends.
		Scenario {"SatisfiedTaskWaitsForTheHolder", {
			submit(0, {out(B, 64)}, {0}),
			submit(1, {commutative(A, 64), in(B, 64)}, {0}),
			submit(2, {commutative(A, 64)}, {0, 2}),
			finish(0, {2}),
			finish(2, {1}),
			finish(1, {}),
		}},
		Scenario {"OverlapExcludesDisjointRunsAlongside", {
			submit(0, {commutative(A, 64)}, {0}),
			submit(1, {commutative(A + 32, 64)}, {0}),
			submit(2, {commutative(A + 96, 32)}, {0, 2}),
			finish(0, {1, 2}),
			finish(2, {1}),
			finish(1, {}),
		}},
		// Task 2 needs A and B: it takes neither while either is held, so it
		// cannot keep task 3 out of B.
		Scenario {"AllOrNothingOverTwoRegions", {
			submit(0, {commutative(A, 64)}, {0}),
			submit(1, {commutative(B, 64)}, {0, 1}),
			submit(2, {commutative(A, 64), commutative(B, 64)}, {0, 1}),
			finish(1, {0}),
			submit(3, {commutative(B, 64)}, {0, 3}),
			finish(0, {3}),
			finish(3, {2}),
			finish(2, {}),
		}},
		Scenario {"OtherKindsSeparateCommutativeGroups", {
			submit(0, {commutative(A, 64)}, {0}),
			submit(1, {commutative(A, 64)}, {0}),
			submit(2, {in(A, 64)}, {0}),
			submit(3, {commutative(A, 64)}, {0}),
			submit(4, {out(A + 32, 16)}, {0}),
			finish(0, {1}),
			finish(1, {2}),
			finish(2, {3}),
			finish(3, {4}),
			finish(4, {}),
		}},
		// The parent's weak commutative access holds nothing, so its sibling
		// runs at once, and its child competes with that sibling.
		Scenario {"WeakCommutativeParentHoldsNothing", {
			submit(0, {commutative(A, 64, true)}, {0}),
			submit(1, {commutative(A, 64)}, {0, 1}),
			submit(2, {commutative(A, 64)}, {0, 1}, 0),
			finish(1, {0, 2}),
			finish(2, {0}),
			finish(0, {}),
		}},
		// Children of a writer exclude each other; the writer's successor
		// waits for all of them.
		Scenario {"CommutativeChildrenOfAWriter", {
			submit(0, {inout(A, 64, true)}, {0}),
			submit(1, {commutative(A, 32)}, {0, 1}, 0),
			submit(2, {commutative(A, 64)}, {0, 1}, 0),
			submit(3, {in(A, 16)}, {0, 1}),
			finish(0, {1}),
			finish(1, {2}),
			finish(2, {3}),
			finish(3, {}),
		}}
	), [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param._name); });
}
