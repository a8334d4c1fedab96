// Commutative updates on every CPU: each task adds one to every cell it
// declares commutative, with a plain read, a pause and a plain write, so two
// updates of a cell at once lose one (and ThreadSanitizer sees the race).
// Checkpoint tasks read every cell and compare it with the updates that come
// before them in program order, which must all have ended, and none after.
// The cells' final values must count every update.

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestExecutor.hpp"
#include "dependencies/linear-regions-fragmented/CommutativeScoreboard.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"

using namespace DependencyTest;

DependencyTest::TestExecutor *DependencyTest::TestExecutor::_current = nullptr;
thread_local DependencyTest::TestExecutor::Place *DependencyTest::TestExecutor::_place = nullptr;

namespace {
	struct Cells {
		size_t _first;
		size_t _count;
	};

	//! One task of a program.
	struct Node {
		enum Kind {
			UPDATE,
			//! Reads every cell.
			CHECKPOINT,
			//! Weak commutative over _cells; its children update inside them.
			WEAK_PARENT,
			//! Updates _cells, then its children update inside them under its
			//! hold.
			STRONG_PARENT
		};

		Kind _kind;
		std::vector<Cells> _cells;
		std::vector<Node> _children;
		bool _taskwait;
		//! For a checkpoint: every cell's value by then.
		std::vector<long> _expected;
	};

	struct Program {
		size_t _cells;
		std::vector<Node> _nodes;
	};

	//! Cells [first, first + count) as disjoint ranges, one or two of them.
	std::vector<Cells> randomCells(std::mt19937 &random, size_t first, size_t count)
	{
		std::uniform_int_distribution<size_t> pick(first, first + count - 1);
		size_t a = pick(random);
		size_t b = pick(random);
		if (a > b)
			std::swap(a, b);
		if ((b - a >= 2) && (std::uniform_int_distribution<int>(0, 1)(random) == 0)) {
			// Two ranges with a gap between them.
			size_t middle = std::uniform_int_distribution<size_t>(a + 1, b - 1)(random);
			return {{a, middle - a}, {middle + 1, b - middle}};
		}
		return {{a, b - a + 1}};
	}

	//! Counts the updates of node into totals, in program order.
	void count(Node &node, std::vector<long> &totals)
	{
		switch (node._kind) {
			case Node::UPDATE:
				for (const Cells &cells : node._cells) {
					for (size_t i = cells._first; i < cells._first + cells._count; i++)
						totals[i]++;
				}
				break;
			case Node::CHECKPOINT:
				node._expected = totals;
				break;
			case Node::WEAK_PARENT:
				for (Node &child : node._children)
					count(child, totals);
				break;
			case Node::STRONG_PARENT:
				for (const Cells &cells : node._cells) {
					for (size_t i = cells._first; i < cells._first + cells._count; i++)
						totals[i]++;
				}
				for (Node &child : node._children)
					count(child, totals);
				break;
		}
	}

	struct Shape {
		const char *_name;
		size_t _cells;
		//! The tasks of one program.
		std::vector<Node> (*_generate)(std::mt19937 &random, size_t cells);
	};

	std::ostream &operator<<(std::ostream &o, const Shape &shape)
	{
		return o << shape._name;
	}

	constexpr size_t TASKS = 1000;

	std::vector<Node> oneCounter(std::mt19937 &, size_t)
	{
		return std::vector<Node>(TASKS, Node {Node::UPDATE, {{0, 1}}, {}, false, {}});
	}

	//! Neighbouring cells of a ring: every release frees cells that two
	//! kinds of waiting task want.
	std::vector<Node> ringPairs(std::mt19937 &, size_t cells)
	{
		std::vector<Node> nodes;
		for (size_t i = 0; i < TASKS; i++)
			nodes.push_back(Node {Node::UPDATE, {{i % cells, 1}, {(i + 1) % cells, 1}}, {}, false, {}});
		return nodes;
	}

	std::vector<Node> randomRangesWithCheckpoints(std::mt19937 &random, size_t cells)
	{
		std::vector<Node> nodes;
		for (size_t i = 0; i < TASKS; i++) {
			if (i % 50 == 49)
				nodes.push_back(Node {Node::CHECKPOINT, {{0, cells}}, {}, false, {}});
			else
				nodes.push_back(Node {Node::UPDATE, randomCells(random, 0, cells), {}, false, {}});
		}
		return nodes;
	}

	//! Weak commutative parents hand their cells to children that compete
	//! with the parents' siblings and with each other.
	std::vector<Node> weakParents(std::mt19937 &random, size_t cells)
	{
		std::vector<Node> nodes;
		std::uniform_int_distribution<int> percent(0, 99);
		size_t tasks = 0;
		while (tasks < TASKS) {
			if (tasks % 100 == 99) {
				nodes.push_back(Node {Node::CHECKPOINT, {{0, cells}}, {}, false, {}});
				tasks++;
			} else if (percent(random) < 30) {
				std::vector<Cells> range = {randomCells(random, 0, cells).front()};
				Node parent {Node::WEAK_PARENT, range, {}, percent(random) < 50, {}};
				int children = std::uniform_int_distribution<int>(1, 4)(random);
				for (int i = 0; i < children; i++)
					parent._children.push_back(Node {Node::UPDATE, randomCells(random, range[0]._first, range[0]._count), {}, false, {}});
				tasks += 1 + parent._children.size();
				nodes.push_back(parent);
			} else {
				nodes.push_back(Node {Node::UPDATE, randomCells(random, 0, cells), {}, false, {}});
				tasks++;
			}
		}
		return nodes;
	}

	//! Strong commutative parents whose children (some of them parents in
	//! turn) update inside the parent's cells: they run under the parent's
	//! hold, exclude each other, and exclude the parents' siblings.  No
	//! taskwait: one in a task whose bytes an earlier commutative task still
	//! waits for waits for that task's data, which never comes while the
	//! parent holds the bytes.
	Node strongParent(std::mt19937 &random, const Cells &cells, int depth, size_t &tasks)
	{
		std::uniform_int_distribution<int> percent(0, 99);
		Node parent {Node::STRONG_PARENT, {cells}, {}, false, {}};
		int children = std::uniform_int_distribution<int>(1, 4)(random);
		tasks++;
		for (int i = 0; i < children; i++) {
			Cells inside = randomCells(random, cells._first, cells._count).front();
			if ((depth < 2) && (percent(random) < 25))
				parent._children.push_back(strongParent(random, inside, depth + 1, tasks));
			else {
				parent._children.push_back(Node {Node::UPDATE, {inside}, {}, false, {}});
				tasks++;
			}
		}
		return parent;
	}

	std::vector<Node> strongParents(std::mt19937 &random, size_t cells)
	{
		std::vector<Node> nodes;
		std::uniform_int_distribution<int> percent(0, 99);
		size_t tasks = 0;
		while (tasks < TASKS) {
			if (tasks % 100 == 99) {
				nodes.push_back(Node {Node::CHECKPOINT, {{0, cells}}, {}, false, {}});
				tasks++;
			} else if (percent(random) < 30) {
				nodes.push_back(strongParent(random, randomCells(random, 0, cells).front(), 0, tasks));
			} else {
				nodes.push_back(Node {Node::UPDATE, randomCells(random, 0, cells), {}, false, {}});
				tasks++;
			}
		}
		return nodes;
	}

	const Shape shapes[] = {
		{"OneCounter", 1, oneCounter},
		{"RingPairs", 16, ringPairs},
		{"RandomRangesWithCheckpoints", 32, randomRangesWithCheckpoints},
		{"WeakParents", 32, weakParents},
		{"StrongParents", 32, strongParents},
	};

	class CommutativeStress : public ::testing::TestWithParam<std::tuple<Shape, size_t>> {
	protected:
		std::vector<long> _cells;
		std::atomic<long> _checkpointMismatches {0};

		Declaration declaration(const Cells &cells, bool weak, DataAccessType type = COMMUTATIVE_ACCESS_TYPE)
		{
			return Declaration {type, weak, &_cells[cells._first], cells._count * sizeof(long)};
		}

		void submit(TestExecutor &executor, Task *parent, const Node &node)
		{
			TaskArgs *args = new TaskArgs();
			switch (node._kind) {
				case Node::UPDATE:
					for (const Cells &cells : node._cells)
						args->_declarations.push_back(declaration(cells, false));
					args->_body = [this, &node](Task *, TaskArgs &) { update(node); };
					break;
				case Node::CHECKPOINT:
					args->_declarations.push_back(declaration(node._cells[0], false, READ_ACCESS_TYPE));
					args->_body = [this, &node](Task *, TaskArgs &) {
						for (size_t i = 0; i < _cells.size(); i++) {
							if (_cells[i] != node._expected[i])
								_checkpointMismatches.fetch_add(1, std::memory_order_relaxed);
						}
					};
					break;
				case Node::WEAK_PARENT:
					args->_declarations.push_back(declaration(node._cells[0], true));
					args->_body = [this, &node](Task *task, TaskArgs &) {
						TestExecutor &executor = TestExecutor::current();
						for (const Node &child : node._children)
							submit(executor, task, child);
						if (node._taskwait)
							executor.taskwait(task);
					};
					break;
				case Node::STRONG_PARENT:
					args->_declarations.push_back(declaration(node._cells[0], false));
					args->_body = [this, &node](Task *task, TaskArgs &) {
						update(node);
						TestExecutor &executor = TestExecutor::current();
						for (const Node &child : node._children)
							submit(executor, task, child);
					};
					break;
			}
			executor.submit(parent, args);
		}

		void update(const Node &node)
		{
			for (const Cells &cells : node._cells) {
				for (size_t i = cells._first; i < cells._first + cells._count; i++) {
					long value = _cells[i];
					// Widens the window in which an overlapping update would interleave.
					for (volatile int spin = 0; spin < 20; spin = spin + 1) {
					}
					_cells[i] = value + 1;
				}
			}
		}
	};

	TEST_P(CommutativeStress, UpdatesAreExclusiveAndOrdered)
	{
		const Shape &shape = std::get<0>(GetParam());
		size_t workers = std::get<1>(GetParam());
		if (workers == 0) {
			unsigned cpus = std::thread::hardware_concurrency();
			workers = (cpus > 1) ? cpus - 1 : 1;
		}

		std::mt19937 random(7);
		Program program {shape._cells, shape._generate(random, shape._cells)};
		std::vector<long> totals(program._cells, 0);
		for (Node &node : program._nodes)
			count(node, totals);
		_cells.assign(program._cells, 0);

		long liveObjects = DataAccessAccounting::liveObjects();
		{
			TestExecutor executor(workers);
			Task *root = executor.createRoot();
			for (const Node &node : program._nodes)
				submit(executor, root, node);
			executor.taskwait(root);
			executor.finishRoot(root);
			executor.stop();
			EXPECT_EQ(executor.disposed(), executor.created());
			destroyTask(root);
		}

		EXPECT_EQ(_cells, totals) << "updates were lost: two updates of a cell overlapped";
		EXPECT_EQ(_checkpointMismatches.load(), 0) << "a checkpoint ran before an earlier update or after a later one";
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
		EXPECT_TRUE(CommutativeScoreboard::empty());
	}

	INSTANTIATE_TEST_SUITE_P(Shapes, CommutativeStress,
		::testing::Combine(::testing::ValuesIn(shapes), ::testing::Values(size_t(1), size_t(4), size_t(0))),
		[](const ::testing::TestParamInfo<std::tuple<Shape, size_t>> &info) {
			size_t workers = std::get<1>(info.param);
			return std::string(std::get<0>(info.param)._name) + "_" + ((workers == 0) ? std::string("AllCpus") : std::to_string(workers) + "Workers");
		});
}
