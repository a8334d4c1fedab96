#ifndef KORDO_TESTS_DEPENDENCY_ORACLE_HPP
#define KORDO_TESTS_DEPENDENCY_ORACLE_HPP

// Random programs of nested tasks over a few overlapping regions, run on the
// test executor, and a sequential model of the access rules that checks the
// run: every task ran once, every required order held, commutative tasks
// never overlapped in time, and every access object went away.
//
// Beside the slots, a few reduction areas: whole-area sums (strong or weak,
// nested under reductions or under writing parents) and whole-area reads and
// writes.  They are drawn from a random stream of their own, so that the
// slot programs of a seed stay what they were.  Each strong reduction adds 1
// to every word of its area through its private slot; the area must end
// with the number of those, and every strong non-reduction access must see
// at its start exactly the reductions before it in program order.
//
// With the reduction-piece option, a third stream adds one more declaration
// to some tasks over parts of two further areas: sums, reads and writes over
// overlapping and nested parts, so that one area holds several reduction
// states at once and a state closes piece by piece (a reader of one part, a
// sum over a wider part that follows two states).  The same rules check
// them word by word.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SectionDeclarations.hpp"
#include "TestExecutor.hpp"
#include "dependencies/linear-regions-fragmented/CommutativeScoreboard.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"

namespace DependencyTest {
	//! The executor's workers for oracle runs: ORACLE_WORKERS, else one per
	//! CPU but one (the test's own thread submits and waits).
	inline size_t oracleWorkers()
	{
		if (getenv("ORACLE_WORKERS") != nullptr)
			return (size_t) atoi(getenv("ORACLE_WORKERS"));
		unsigned cpus = std::thread::hardware_concurrency();
		return (cpus > 1) ? cpus - 1 : 1;
	}

	class DependencyOracle {
	public:
		static constexpr size_t SLOTS = 8;
		static constexpr size_t SLOT_SIZE = 16;
		static constexpr size_t AREAS = 2;
		static constexpr size_t AREA_WORDS = 2;
		static constexpr size_t PIECE_AREAS = 2;
		static constexpr size_t PIECE_WORDS = 8;

		struct Node {
			int _parent;
			int _depth;
			std::vector<Declaration> _declarations;
			std::vector<int> _children;
			bool _taskwait;
			//! Slots released before the body ends, as one declaration of
			//! their common complete type and weakness; none when empty.
			Declaration _release {NO_ACCESS_TYPE, false, nullptr, 0};
			// Filled by the run.
			std::atomic<uint64_t> _start {0};
			std::atomic<uint64_t> _released {0};
			std::atomic<uint64_t> _end {0};
			std::atomic<uint64_t> _taskwaitReturn {0};
			std::atomic<int> _runs {0};
			//! One whole-area declaration, or _area -1.
			int _area = -1;
			Declaration _areaDeclaration {NO_ACCESS_TYPE, false, nullptr, 0};
			//! Filled by the run: the area as a non-reduction access saw it.
			int64_t _observed[AREA_WORDS] = {};
			//! One declaration over words of a piece area, or _piece -1; a sum
			//! belongs to the second argument.
			int _piece = -1;
			Declaration _pieceDeclaration {NO_ACCESS_TYPE, false, nullptr, 0};
			//! Filled by the run: the words as a non-reduction access saw them.
			int64_t _pieceObserved[PIECE_WORDS] = {};
		};

	private:
		alignas(64) char _memory[SLOTS * SLOT_SIZE];
		alignas(64) int64_t _areaMemory[AREAS * AREA_WORDS] = {};
		alignas(64) int64_t _pieceMemory[PIECE_AREAS * PIECE_WORDS] = {};
		std::mt19937 _areaRandom;
		std::vector<std::unique_ptr<Node>> _nodes;
		std::vector<int> _topLevel;
		std::atomic<uint64_t> _clock {1};
		//! Generator option: many commutative accesses, and weak commutative
		//! parents whose children compete for the same bytes.
		bool _commutative = false;

		static bool conflict(DataAccessType a, DataAccessType b)
		{
			if ((a == READ_ACCESS_TYPE) && (b == READ_ACCESS_TYPE))
				return false;
			if ((a == CONCURRENT_ACCESS_TYPE) && (b == CONCURRENT_ACCESS_TYPE))
				return false;
			if ((a == COMMUTATIVE_ACCESS_TYPE) && (b == COMMUTATIVE_ACCESS_TYPE))
				return false;
			if ((a == REDUCTION_ACCESS_TYPE) && (b == REDUCTION_ACCESS_TYPE))
				return false;
			return true;
		}

		//! The type of the strong access of node to slot, NO_ACCESS_TYPE for
		//! none (declarations of one task merge like the engine merges them).
		DataAccessType strongType(const Node &node, size_t slot) const
		{
			DataAccessType result = NO_ACCESS_TYPE;
			bool strong = false;
			for (const Declaration &declaration : node._declarations) {
				size_t first = ((char *) declaration._start - _memory) / SLOT_SIZE;
				size_t count = declaration._length / SLOT_SIZE;
				if ((slot < first) || (slot >= first + count))
					continue;
				strong = strong || !declaration._weak;
				if (result == NO_ACCESS_TYPE)
					result = declaration._type;
				else if (result != declaration._type) {
					bool commutative = ((result == COMMUTATIVE_ACCESS_TYPE) && (declaration._type == CONCURRENT_ACCESS_TYPE))
						|| ((result == CONCURRENT_ACCESS_TYPE) && (declaration._type == COMMUTATIVE_ACCESS_TYPE));
					result = commutative ? COMMUTATIVE_ACCESS_TYPE : READWRITE_ACCESS_TYPE;
				}
			}
			return strong ? result : NO_ACCESS_TYPE;
		}

		//! The type and weakness of node's access to slot after merging, as
		//! the engine merges them; NO_ACCESS_TYPE for none.
		std::pair<DataAccessType, bool> mergedAccess(const Node &node, size_t slot) const
		{
			DataAccessType type = NO_ACCESS_TYPE;
			bool weak = true;
			for (const Declaration &declaration : node._declarations) {
				size_t first = ((char *) declaration._start - _memory) / SLOT_SIZE;
				size_t count = declaration._length / SLOT_SIZE;
				if ((slot < first) || (slot >= first + count))
					continue;
				weak = weak && declaration._weak;
				if (type == NO_ACCESS_TYPE)
					type = declaration._type;
				else if (type != declaration._type) {
					bool commutative = ((type == COMMUTATIVE_ACCESS_TYPE) && (declaration._type == CONCURRENT_ACCESS_TYPE))
						|| ((type == CONCURRENT_ACCESS_TYPE) && (declaration._type == COMMUTATIVE_ACCESS_TYPE));
					type = commutative ? COMMUTATIVE_ACCESS_TYPE : READWRITE_ACCESS_TYPE;
				}
			}
			return std::make_pair(type, weak);
		}

		bool releases(const Node &node, size_t slot) const
		{
			if (node._release._length == 0)
				return false;
			size_t first = ((char *) node._release._start - _memory) / SLOT_SIZE;
			return (slot >= first) && (slot < first + node._release._length / SLOT_SIZE);
		}

		//! When node stopped holding slot: its release, or its end.
		uint64_t holdEnd(const Node &node, size_t slot) const
		{
			return releases(node, slot) ? node._released.load() : node._end.load();
		}

		//! Gives about percent of the tasks an early release of a run of
		//! slots of one of their declarations over which their merged access
		//! has one type and weakness.  Its own random numbers, so that the
		//! program is the same with and without releases.
		void addReleases(uint32_t seed, unsigned percent)
		{
			std::mt19937 random(seed ^ 0x5eed1e5eu);
			std::uniform_int_distribution<unsigned> chance(0, 99);
			for (std::unique_ptr<Node> &pointer : _nodes) {
				Node &node = *pointer;
				if (chance(random) >= percent)
					continue;
				const Declaration &declaration = node._declarations[
					std::uniform_int_distribution<size_t>(0, node._declarations.size() - 1)(random)];
				size_t first = ((char *) declaration._start - _memory) / SLOT_SIZE;
				size_t count = declaration._length / SLOT_SIZE;
				size_t start = std::uniform_int_distribution<size_t>(first, first + count - 1)(random);
				std::pair<DataAccessType, bool> access = mergedAccess(node, start);
				size_t end = start + 1;
				while ((end < first + count) && (mergedAccess(node, end) == access) && (chance(random) < 60))
					end++;
				// No weak concurrent release exists; weak accesses are not
				// generated concurrent anyway.
				if (access.second && (access.first == CONCURRENT_ACCESS_TYPE))
					continue;
				node._release = Declaration {access.first, access.second, _memory + start * SLOT_SIZE, (end - start) * SLOT_SIZE};
			}
		}

		//! Gives about half of the top-level tasks, and most children of a
		//! task that has one, a declaration over words of a piece area: at the
		//! top level any run of words of either area and any kind (mostly
		//! sums); below, a run inside the parent's, a sum under a sum, a read
		//! under a read, anything under a write.  Its own random numbers, so
		//! that the rest of the program is the same with and without.
		void addReductionPieces(uint32_t seed)
		{
			std::mt19937 random(seed ^ 0x9ece5eedu);
			std::uniform_int_distribution<int> percent(0, 99);
			for (std::unique_ptr<Node> &pointer : _nodes) {
				Node &node = *pointer;
				size_t first = 0;
				size_t count = PIECE_WORDS;
				DataAccessType type;
				if (node._parent < 0) {
					if (percent(random) < 45)
						continue;
					node._piece = std::uniform_int_distribution<int>(0, (int) PIECE_AREAS - 1)(random);
					static const DataAccessType types[] = {REDUCTION_ACCESS_TYPE, REDUCTION_ACCESS_TYPE, REDUCTION_ACCESS_TYPE,
						REDUCTION_ACCESS_TYPE, READ_ACCESS_TYPE, READWRITE_ACCESS_TYPE, WRITE_ACCESS_TYPE};
					type = types[std::uniform_int_distribution<int>(0, 6)(random)];
				} else {
					const Node &parent = *_nodes[node._parent];
					if ((parent._piece < 0) || (percent(random) < 25))
						continue;
					node._piece = parent._piece;
					first = (size_t) ((int64_t *) parent._pieceDeclaration._start - pieceArea(parent._piece));
					count = parent._pieceDeclaration._length / sizeof(int64_t);
					DataAccessType outer = parent._pieceDeclaration._type;
					if ((outer == READ_ACCESS_TYPE) || (outer == REDUCTION_ACCESS_TYPE)) {
						type = outer;
					} else {
						static const DataAccessType types[] = {REDUCTION_ACCESS_TYPE, REDUCTION_ACCESS_TYPE, READ_ACCESS_TYPE, READWRITE_ACCESS_TYPE};
						type = types[std::uniform_int_distribution<int>(0, 3)(random)];
					}
				}
				size_t start = std::uniform_int_distribution<size_t>(first, first + count - 1)(random);
				size_t length = std::uniform_int_distribution<size_t>(1, first + count - start)(random);
				bool weak = percent(random) < 20;
				node._pieceDeclaration = Declaration {type, weak, pieceArea(node._piece) + start, length * sizeof(int64_t), 1};
			}
		}

		int64_t *pieceArea(int piece)
		{
			return _pieceMemory + piece * PIECE_WORDS;
		}

		//! Whether node's strong piece declaration covers word w of area.
		bool strongOnWord(const Node &node, int area, size_t w) const
		{
			if ((node._piece != area) || node._pieceDeclaration._weak)
				return false;
			size_t first = (size_t) ((const int64_t *) node._pieceDeclaration._start - (_pieceMemory + area * PIECE_WORDS));
			return (w >= first) && (w < first + node._pieceDeclaration._length / sizeof(int64_t));
		}

		bool isAncestor(int ancestor, int node) const
		{
			for (int current = _nodes[node]->_parent; current >= 0; current = _nodes[current]->_parent) {
				if (current == ancestor)
					return true;
			}
			return false;
		}

		Declaration randomDeclaration(std::mt19937 &random, DataAccessType type, bool weak, size_t first, size_t count)
		{
			std::uniform_int_distribution<size_t> startDistribution(first, first + count - 1);
			size_t start = startDistribution(random);
			std::uniform_int_distribution<size_t> lengthDistribution(1, first + count - start);
			size_t length = lengthDistribution(random);
			(void) weak;
			return Declaration {type, weak, _memory + start * SLOT_SIZE, length * SLOT_SIZE};
		}

		int addNode(std::mt19937 &random, int parent, int depth)
		{
			int index = (int) _nodes.size();
			_nodes.emplace_back(new Node());
			Node &node = *_nodes.back();
			node._parent = parent;
			node._depth = depth;

			std::uniform_int_distribution<int> percent(0, 99);
			std::uniform_int_distribution<int> declarationCount(1, 3);
			int declarations = declarationCount(random);

			if (parent < 0) {
				// Top level: any type over any slots.
				static const DataAccessType types[] = {READ_ACCESS_TYPE, WRITE_ACCESS_TYPE, READWRITE_ACCESS_TYPE,
					CONCURRENT_ACCESS_TYPE, COMMUTATIVE_ACCESS_TYPE};
				std::uniform_int_distribution<int> typeDistribution(0, 4);
				for (int i = 0; i < declarations; i++) {
					DataAccessType type = types[typeDistribution(random)];
					if (_commutative && (percent(random) < 50))
						type = COMMUTATIVE_ACCESS_TYPE;
					bool weak = (type != CONCURRENT_ACCESS_TYPE) && (percent(random) < 25);
					node._declarations.push_back(randomDeclaration(random, type, weak, 0, SLOTS));
				}
			} else {
				// Inside one declaration of the parent, of a type the parent may
				// hand out; concurrent and commutative parents have no children.
				const Node &parentNode = *_nodes[parent];
				std::uniform_int_distribution<size_t> pick(0, parentNode._declarations.size() - 1);
				for (int i = 0; i < declarations; i++) {
					const Declaration &outer = parentNode._declarations[pick(random)];
					size_t first = ((char *) outer._start - _memory) / SLOT_SIZE;
					size_t count = outer._length / SLOT_SIZE;
					DataAccessType type = READ_ACCESS_TYPE;
					if (outer._type == COMMUTATIVE_ACCESS_TYPE) {
						// What a commutative parent hands out is commutative too.
						type = COMMUTATIVE_ACCESS_TYPE;
					} else if (outer._type != READ_ACCESS_TYPE) {
						static const DataAccessType types[] = {READ_ACCESS_TYPE, WRITE_ACCESS_TYPE, READWRITE_ACCESS_TYPE, COMMUTATIVE_ACCESS_TYPE};
						type = types[std::uniform_int_distribution<int>(0, _commutative ? 3 : 2)(random)];
					}
					bool weak = percent(random) < 20;
					node._declarations.push_back(randomDeclaration(random, type, weak, first, count));
				}
			}

			addAreaDeclaration(node);

			bool mayHaveChildren = depth < 2;
			for (const Declaration &declaration : node._declarations) {
				if (declaration._type == CONCURRENT_ACCESS_TYPE)
					mayHaveChildren = false;
				// Commutative parents, weak or strong (whose children run under
				// its hold), only with the commutative option: below them the
				// generator draws commutative children only.
				if ((declaration._type == COMMUTATIVE_ACCESS_TYPE) && !_commutative)
					mayHaveChildren = false;
			}
			node._taskwait = false;
			if (mayHaveChildren && (percent(random) < 40)) {
				int children = std::uniform_int_distribution<int>(1, 4)(random);
				for (int i = 0; i < children; i++) {
					int child = addNode(random, index, depth + 1);
					_nodes[index]->_children.push_back(child);
				}
				_nodes[index]->_taskwait = (percent(random) < 50) && !waitsForEarlierCommutativeTasks(index);
			}
			return index;
		}

		//! Whether a taskwait in node would wait for the data of earlier
		//! commutative tasks over its strong commutative bytes: one that gets
		//! the bytes first waits for them there while they wait for its hold,
		//! a deadlock of the program.
		bool waitsForEarlierCommutativeTasks(int index) const
		{
			const Node &node = *_nodes[index];
			for (size_t slot = 0; slot < SLOTS; slot++) {
				if (strongType(node, slot) != COMMUTATIVE_ACCESS_TYPE)
					continue;
				for (int earlier = 0; earlier < index; earlier++) {
					if (isAncestor(earlier, index))
						continue;
					if (mergedAccess(*_nodes[earlier], slot).first == COMMUTATIVE_ACCESS_TYPE)
						return true;
				}
			}
			return false;
		}

		//! Top level: any area, any kind.  Below: the parent's area, read
		//! under a read, a sum under a sum, anything under a write.
		void addAreaDeclaration(Node &node)
		{
			std::uniform_int_distribution<int> percent(0, 99);
			DataAccessType type;
			if (node._parent < 0) {
				if (percent(_areaRandom) < 50)
					return;
				node._area = std::uniform_int_distribution<int>(0, (int) AREAS - 1)(_areaRandom);
				static const DataAccessType types[] = {REDUCTION_ACCESS_TYPE, REDUCTION_ACCESS_TYPE, READ_ACCESS_TYPE,
					READWRITE_ACCESS_TYPE, WRITE_ACCESS_TYPE};
				type = types[std::uniform_int_distribution<int>(0, 4)(_areaRandom)];
			} else {
				const Node &parent = *_nodes[node._parent];
				if ((parent._area < 0) || (percent(_areaRandom) < 30))
					return;
				node._area = parent._area;
				DataAccessType outer = parent._areaDeclaration._type;
				if ((outer == READ_ACCESS_TYPE) || (outer == REDUCTION_ACCESS_TYPE)) {
					type = outer;
				} else {
					static const DataAccessType types[] = {REDUCTION_ACCESS_TYPE, READ_ACCESS_TYPE, READWRITE_ACCESS_TYPE};
					type = types[std::uniform_int_distribution<int>(0, 2)(_areaRandom)];
				}
			}
			bool weak = percent(_areaRandom) < 25;
			node._areaDeclaration = Declaration {type, weak, _areaMemory + node._area * AREA_WORDS, AREA_WORDS * sizeof(int64_t)};
		}

		static bool strongOnArea(const Node &node, int area)
		{
			return (node._area == area) && !node._areaDeclaration._weak;
		}

		uint64_t tick()
		{
			return _clock.fetch_add(1, std::memory_order_seq_cst);
		}

		void submitNode(TestExecutor &executor, Task *parent, int index)
		{
			TaskArgs *args = new TaskArgs();
			if (_sections) {
				args->_register = [this, index](void *handler) {
					const Node &node = *_nodes[index];
					DependencyTest::declareAsSections(handler, node._declarations, _memory, SLOT_SIZE, SLOTS, (size_t) index);
					if (node._area >= 0)
						registerDeclaration(handler, node._areaDeclaration);
					if (node._piece >= 0)
						registerDeclaration(handler, node._pieceDeclaration);
				};
			}
			args->_id = index;
			args->_declarations = _nodes[index]->_declarations;
			if (_nodes[index]->_area >= 0)
				args->_declarations.push_back(_nodes[index]->_areaDeclaration);
			if (_nodes[index]->_piece >= 0)
				args->_declarations.push_back(_nodes[index]->_pieceDeclaration);
			args->_body = [this](Task *task, TaskArgs &taskArgs) { body(task, taskArgs); };
			executor.submit(parent, args);
		}

		void body(Task *task, TaskArgs &args)
		{
			const int index = args._id;
			Node &node = *_nodes[index];
			node._runs.fetch_add(1, std::memory_order_relaxed);
			node._start.store(tick(), std::memory_order_relaxed);
			areaBody(node, args);
			pieceBody(node, args);
			// Some work inside the interval, so that overlaps can show.
			for (volatile int spin = 0; spin < 200; spin = spin + 1) {
			}
			TestExecutor &executor = TestExecutor::current();
			for (int child : node._children)
				submitNode(executor, task, child);
			if (node._taskwait) {
				executor.taskwait(task);
				node._taskwaitReturn.store(tick(), std::memory_order_relaxed);
			}
			if (node._release._length != 0) {
				// Stamped before: successors may start inside the call.
				node._released.store(tick(), std::memory_order_relaxed);
				executor.release(task, node._release);
				// Long enough for a woken worker to start a successor over
				// the released part meanwhile.
				auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
				while (std::chrono::steady_clock::now() < until) {
				}
			}
			node._end.store(tick(), std::memory_order_relaxed);
		}

		void areaBody(Node &node, TaskArgs &args)
		{
			if ((node._area < 0) || node._areaDeclaration._weak)
				return;
			int64_t *area = _areaMemory + node._area * AREA_WORDS;
			if (node._areaDeclaration._type != REDUCTION_ACCESS_TYPE) {
				for (size_t w = 0; w < AREA_WORDS; w++)
					node._observed[w] = area[w];
				return;
			}
			const kordo_address_translation_entry_t &entry = args._translation[0];
			ASSERT_EQ(entry.local_address, (size_t) area) << "a whole-area sum is translated as one piece";
			int64_t *privateArea = (int64_t *) entry.device_address;
			for (size_t w = 0; w < AREA_WORDS; w++)
				privateArea[w] += 1;
		}

		void pieceBody(Node &node, TaskArgs &args)
		{
			if ((node._piece < 0) || node._pieceDeclaration._weak)
				return;
			int64_t *words = (int64_t *) node._pieceDeclaration._start;
			size_t count = node._pieceDeclaration._length / sizeof(int64_t);
			if (node._pieceDeclaration._type != REDUCTION_ACCESS_TYPE) {
				for (size_t w = 0; w < count; w++)
					node._pieceObserved[w] = words[w];
				return;
			}
			// Every piece of the access shares one state and so one offset.
			const kordo_address_translation_entry_t &entry = args._translation[1];
			ASSERT_NE(entry.local_address, 0u) << "a sum over a piece is not translated";
			for (size_t w = 0; w < count; w++)
				*(int64_t *) (entry.device_address + ((size_t) &words[w] - entry.local_address)) += 1;
		}

		void checkPieces() const
		{
			for (size_t area = 0; area < PIECE_AREAS; area++) {
				for (size_t w = 0; w < PIECE_WORDS; w++) {
					int64_t sums = 0;
					for (size_t y = 0; y < _nodes.size(); y++) {
						const Node &node = *_nodes[y];
						if (!strongOnWord(node, (int) area, w))
							continue;
						if (node._pieceDeclaration._type == REDUCTION_ACCESS_TYPE) {
							sums++;
							continue;
						}
						int64_t before = 0;
						for (size_t r = 0; r < y; r++) {
							if (!isAncestor((int) r, (int) y) && strongOnWord(*_nodes[r], (int) area, w)
								&& (_nodes[r]->_pieceDeclaration._type == REDUCTION_ACCESS_TYPE))
								before++;
						}
						size_t first = (size_t) ((const int64_t *) node._pieceDeclaration._start - (_pieceMemory + area * PIECE_WORDS));
						EXPECT_EQ(node._pieceObserved[w - first], before) << "task " << y << " saw piece area " << area << " word " << w;
					}
					EXPECT_EQ(_pieceMemory[area * PIECE_WORDS + w], sums) << "piece area " << area << " word " << w;
				}
			}

			for (size_t x = 0; x < _nodes.size(); x++) {
				for (size_t y = x + 1; y < _nodes.size(); y++) {
					const Node &a = *_nodes[x];
					const Node &b = *_nodes[y];
					if (isAncestor((int) x, (int) y) || (a._piece < 0) || (a._piece != b._piece))
						continue;
					bool overlap = false;
					for (size_t w = 0; w < PIECE_WORDS; w++)
						overlap = overlap || (strongOnWord(a, a._piece, w) && strongOnWord(b, b._piece, w));
					if (!overlap)
						continue;
					DataAccessType ta = a._pieceDeclaration._type;
					DataAccessType tb = b._pieceDeclaration._type;
					if (conflict(ta, tb) && (tb != REDUCTION_ACCESS_TYPE)) {
						EXPECT_LT(a._end.load(), b._start.load()) << "task " << y << " (type " << (int) tb << ") started before task " << x
							<< " (type " << (int) ta << ") ended, piece area " << a._piece;
					}
				}
			}
		}

		void checkAreas() const
		{
			for (size_t area = 0; area < AREAS; area++) {
				int64_t sums = 0;
				for (size_t y = 0; y < _nodes.size(); y++) {
					const Node &node = *_nodes[y];
					if (!strongOnArea(node, (int) area))
						continue;
					if (node._areaDeclaration._type == REDUCTION_ACCESS_TYPE) {
						sums++;
						continue;
					}
					int64_t before = 0;
					for (size_t r = 0; r < y; r++) {
						if (!isAncestor((int) r, (int) y) && strongOnArea(*_nodes[r], (int) area)
							&& (_nodes[r]->_areaDeclaration._type == REDUCTION_ACCESS_TYPE))
							before++;
					}
					for (size_t w = 0; w < AREA_WORDS; w++)
						EXPECT_EQ(node._observed[w], before) << "task " << y << " saw area " << area << " word " << w;
				}
				for (size_t w = 0; w < AREA_WORDS; w++)
					EXPECT_EQ(_areaMemory[area * AREA_WORDS + w], sums) << "area " << area << " word " << w;
			}

			// Orders between whole-area accesses.
			for (size_t x = 0; x < _nodes.size(); x++) {
				for (size_t y = x + 1; y < _nodes.size(); y++) {
					if (isAncestor((int) x, (int) y) || (_nodes[x]->_area < 0) || (_nodes[x]->_area != _nodes[y]->_area))
						continue;
					if (!strongOnArea(*_nodes[x], _nodes[x]->_area) || !strongOnArea(*_nodes[y], _nodes[y]->_area))
						continue;
					DataAccessType a = _nodes[x]->_areaDeclaration._type;
					DataAccessType b = _nodes[y]->_areaDeclaration._type;
					// A sum may run before what precedes it ends: it works on
					// private storage until the region is free (the values
					// above check that).
					if (conflict(a, b) && (b != REDUCTION_ACCESS_TYPE)) {
						EXPECT_LT(_nodes[x]->_end.load(), _nodes[y]->_start.load())
							<< "task " << y << " (type " << (int) b << ") started before task " << x
							<< " (type " << (int) a << ") ended, area " << _nodes[x]->_area;
					}
				}
			}
		}

	public:
		//! releasePercent: the share of tasks that release part of an access
		//! early; commutative: the generator option above.
		//! reductionPieces: the piece areas above.
		DependencyOracle(uint32_t seed, size_t topLevelTasks, unsigned releasePercent = 0, bool commutative = false,
			bool reductionPieces = false) :
			_commutative(commutative)
		{
			std::mt19937 random(seed);
			_areaRandom.seed(seed ^ 0x5eed1234u);
			for (size_t i = 0; i < topLevelTasks; i++)
				_topLevel.push_back(addNode(random, -1, 0));
			if (releasePercent != 0)
				addReleases(seed, releasePercent);
			if (reductionPieces)
				addReductionPieces(seed);
		}

		//! What the soak's program for seed is made of.
		struct SoakOptions {
			size_t _topLevelTasks;
			unsigned _releasePercent;
			bool _commutative;
			bool _reductionPieces;
		};

		//! The soak's programs: early releases every other seed, many
		//! commutative accesses every third, reduction pieces in all.
		static SoakOptions soakOptions(uint32_t seed)
		{
			return SoakOptions {soakTopLevelTasks(seed), soakReleasePercent(seed), ((seed / 2) % 3) == 0, true};
		}

		static std::unique_ptr<DependencyOracle> soakProgram(uint32_t seed, const SoakOptions &options)
		{
			return std::unique_ptr<DependencyOracle>(new DependencyOracle(seed, options._topLevelTasks, options._releasePercent,
				options._commutative, options._reductionPieces));
		}

		//! The number of top-level tasks of the soak's program for seed, so
		//! that a failing soak seed can be replayed elsewhere.
		static size_t soakTopLevelTasks(uint32_t seed)
		{
			std::mt19937 sizing(seed);
			return std::uniform_int_distribution<size_t>(10, 120)(sizing);
		}

		//! The share of early releases in the soak's program for seed: every
		//! other seed has them.
		static unsigned soakReleasePercent(uint32_t seed)
		{
			return ((seed % 2) != 0) ? 30 : 0;
		}

		size_t size() const
		{
			return _nodes.size();
		}

		//! The program, one task a line: index, parent, declarations as
		//! type, weakness and slots, children and taskwait.
		std::string describe() const
		{
			static const char *names[] = {"none", "in", "out", "inout", "concurrent", "commutative", "reduction"};
			std::ostringstream out;
			for (size_t i = 0; i < _nodes.size(); i++) {
				const Node &node = *_nodes[i];
				out << i << " parent " << node._parent << ":";
				for (const Declaration &declaration : node._declarations) {
					size_t first = ((char *) declaration._start - _memory) / SLOT_SIZE;
					out << " " << (declaration._weak ? "weak" : "") << names[declaration._type]
						<< "[" << first << "," << first + declaration._length / SLOT_SIZE << ")";
				}
				if (node._area >= 0)
					out << " " << (node._areaDeclaration._weak ? "weak" : "") << names[node._areaDeclaration._type]
						<< " area " << node._area;
				if (node._piece >= 0) {
					size_t first = (size_t) ((const int64_t *) node._pieceDeclaration._start - (_pieceMemory + node._piece * PIECE_WORDS));
					out << " " << (node._pieceDeclaration._weak ? "weak" : "") << names[node._pieceDeclaration._type]
						<< " piece " << node._piece << "[" << first << "," << first + node._pieceDeclaration._length / sizeof(int64_t) << ")";
				}
				if (node._taskwait)
					out << " taskwait";
				if (node._release._length != 0) {
					size_t first = ((char *) node._release._start - _memory) / SLOT_SIZE;
					out << " release " << (node._release._weak ? "weak" : "") << names[node._release._type]
						<< "[" << first << "," << first + node._release._length / SLOT_SIZE << ")";
				}
				out << "\n";
			}
			return out.str();
		}

		//! Runs the program on workers threads besides the caller.
		void run(size_t workers)
		{
			long liveObjects = DataAccessAccounting::liveObjects();
			{
				TestExecutor executor(workers);
				Task *root = executor.createRoot();
				for (int index : _topLevel)
					submitNode(executor, root, index);
				executor.taskwait(root);
				uint64_t rootTaskwaitReturn = tick();
				executor.finishRoot(root);

				for (size_t i = 0; i < _nodes.size(); i++) {
					EXPECT_LT(_nodes[i]->_end.load(), rootTaskwaitReturn) << "task " << i << " outlived the root's taskwait";
				}

				// Disposals may still be draining on the workers until they stop.
				executor.stop();
				EXPECT_EQ(executor.disposed(), executor.created()) << "tasks were not disposed of";
				destroyTask(root);
			}
			EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects) << "access objects or bottom-map entries leaked";
			EXPECT_TRUE(CommutativeScoreboard::empty());
			check();
			checkAreas();
			checkPieces();
		}

		void check() const
		{
			for (size_t i = 0; i < _nodes.size(); i++)
				ASSERT_EQ(_nodes[i]->_runs.load(), 1) << "task " << i << " ran " << _nodes[i]->_runs.load() << " times";

			// Taskwaits return after every descendant.
			for (size_t i = 0; i < _nodes.size(); i++) {
				const Node &node = *_nodes[i];
				if (!node._taskwait)
					continue;
				for (size_t j = 0; j < _nodes.size(); j++) {
					if (isAncestor((int) i, (int) j)) {
						EXPECT_LT(_nodes[j]->_end.load(), node._taskwaitReturn.load()) << "task " << j << " ended after the taskwait of " << i;
					}
				}
			}

			// Nodes are numbered in sequential program order.
			for (size_t x = 0; x < _nodes.size(); x++) {
				for (size_t y = x + 1; y < _nodes.size(); y++) {
					if (isAncestor((int) x, (int) y))
						continue;
					for (size_t slot = 0; slot < SLOTS; slot++) {
						DataAccessType a = strongType(*_nodes[x], slot);
						DataAccessType b = strongType(*_nodes[y], slot);
						if ((a == NO_ACCESS_TYPE) || (b == NO_ACCESS_TYPE))
							continue;
						// A task that released the slot early no longer holds it.
						if (conflict(a, b)) {
							EXPECT_LT(holdEnd(*_nodes[x], slot), _nodes[y]->_start.load())
								<< "task " << y << " (type " << (int) b << ") started before task " << x
								<< " (type " << (int) a << ") ended or released, slot " << slot;
						} else if (a == COMMUTATIVE_ACCESS_TYPE) {
							bool disjoint = (holdEnd(*_nodes[x], slot) < _nodes[y]->_start.load())
								|| (holdEnd(*_nodes[y], slot) < _nodes[x]->_start.load());
							EXPECT_TRUE(disjoint) << "commutative tasks " << x << " and " << y << " overlapped, slot " << slot;
						}
					}
				}
			}
		}

		//! Declares every access as an array section of one to three
		//! dimensions naming the same bytes (the model is unchanged).
		void declareAsSections()
		{
			_sections = true;
		}

	private:
		//! The option above: accesses go through the multidimensional
		//! functions.
		bool _sections = false;
	};
}

#endif // KORDO_TESTS_DEPENDENCY_ORACLE_HPP
