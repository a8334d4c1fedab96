// Reduction accesses through the engine, one step at a time: the slot a task
// gets before its body, the translation table, the slot given back after the
// body, and the combination when the reduction closes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "EngineFixture.hpp"
#include "HostEnvironment.hpp"
#include "dependencies/linear-regions-fragmented/ReductionSpecific.hpp"

using namespace DependencyTest;

EngineFixture *EngineFixture::_current = nullptr;

namespace {
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	const int longSum = RED_TYPE_LONG_LONG + RED_OP_ADDITION;

	void initializeSum(void *priv, void *, size_t size)
	{
		memset(priv, 0, size);
	}

	void combineSum(void *out, void *in, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int64_t); i++)
			((int64_t *) out)[i] += ((int64_t *) in)[i];
	}

	//! A task type with two arguments and one reduction: sum of int64_t.
	struct ReductionTaskType : public TestTaskType {
		void (*_initializers[1])(void *, void *, size_t) = {initializeSum};
		void (*_combiners[1])(void *, void *, size_t) = {combineSum};

		ReductionTaskType() : TestTaskType("reduction-task")
		{
			_info.num_symbols = 2;
			_info.reduction_initializers = _initializers;
			_info.reduction_combiners = _combiners;
		}
	};

	ReductionTaskType &reductionType()
	{
		static ReductionTaskType type;
		return type;
	}

	class ReductionEngine : public EngineFixture {
	protected:
		alignas(64) int64_t _x[4] = {0, 0, 0, 0};
		int64_t _other = 0;
		MemoryPlace _memoryB {0, kordo_host_device};
		ComputePlace _cpuB {1, kordo_host_device};

		void SetUp() override
		{
			EngineFixture::SetUp();
			_cpuB.addMemoryPlace(&_memoryB);
		}

		//! Submits a child of parent (the root by default) declaring through
		//! declare(handler).
		Task *submitWith(std::function<void(void *)> declare, Task *parent = nullptr)
		{
			TaskArgs *args = new TaskArgs();
			args->_register = declare;
			Task *task = createTask((parent != nullptr) ? parent : _root, args, 0, &reductionType()._info);
			forgetEarlierTaskAt(task);
			_numbers[task] = _created.size();
			_created.push_back(task);
			if (DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData()))
				_ready.push_back(task);
			return task;
		}

		//! A strong (or weak) sum over elements [first, first + count) of _x.
		Task *reduction(size_t first, size_t count, bool weak = false, int symbol = 0)
		{
			int64_t *base = _x + first;
			int size = (int) (count * sizeof(int64_t));
			return submitWith([=](void *handler) {
				if (weak)
					kordo_register_region_weak_reduction_depinfo1(longSum, 0, handler, symbol, "x", base, size, 0, size);
				else
					kordo_register_region_reduction_depinfo1(longSum, 0, handler, symbol, "x", base, size, 0, size);
			});
		}

		Task *access(DataAccessType type, size_t first, size_t count, Task *parent = nullptr)
		{
			Declaration declaration {type, false, _x + first, count * sizeof(int64_t)};
			return submitWith([declaration](void *handler) {
				if (declaration._type == READ_ACCESS_TYPE)
					kordo_register_read_depinfo(handler, declaration._start, declaration._length, 0);
				else
					kordo_register_readwrite_depinfo(handler, declaration._start, declaration._length, 0);
			}, parent);
		}

		struct Table {
			kordo_address_translation_entry_t _entries[2];
		};

		Table translate(Task *task, ComputePlace *cpu)
		{
			Table table;
			memset(&table, 0xff, sizeof(table));
			DataAccessRegistration::translateReductionAddresses(task, cpu, table._entries, 2);
			return table;
		}

		//! The private address of element i of _x in the task's table.
		static int64_t *privateElement(const Table &table, int64_t *element, int symbol = 0)
		{
			const kordo_address_translation_entry_t &entry = table._entries[symbol];
			return (int64_t *) (entry.device_address + ((size_t) element - entry.local_address));
		}

		//! The end of a body on cpu: slots back, then the task's end.
		void endBody(Task *task, ComputePlace *cpu)
		{
			DataAccessRegistration::combineTaskReductions(task, cpu);
			finish(task);
		}
	};

	TEST_F(ReductionEngine, TranslationTable)
	{
		// No reduction: nothing is translated.
		Task *plain = submitWith([this](void *handler) { kordo_register_readwrite_depinfo(handler, &_other, sizeof(_other), 0); });
		Table table = translate(plain, &_cpu);
		for (const kordo_address_translation_entry_t &entry : table._entries) {
			EXPECT_EQ(entry.local_address, 0u);
			EXPECT_EQ(entry.device_address, 0u);
		}
		endBody(plain, &_cpu);

		// One reduction access in both arguments: the same pair twice.
		Task *both = submitWith([this](void *handler) {
			kordo_register_region_reduction_depinfo1(longSum, 0, handler, 0, "x", _x, 32, 0, 32);
			kordo_register_region_reduction_depinfo1(longSum, 0, handler, 1, "x", _x, 32, 0, 32);
		});
		table = translate(both, &_cpu);
		EXPECT_EQ(table._entries[0].local_address, (size_t) _x);
		EXPECT_EQ(table._entries[0].local_address, table._entries[1].local_address);
		EXPECT_EQ(table._entries[0].device_address, table._entries[1].device_address);
		const size_t storage = table._entries[0].device_address;
		endBody(both, &_cpu);

		// Starting 16 bytes in: the slot's storage plus 16 (the same slot,
		// given back by the task before).
		Task *inner = reduction(2, 2, false, 1);
		table = translate(inner, &_cpu);
		EXPECT_EQ(table._entries[0].local_address, 0u);
		EXPECT_EQ(table._entries[1].local_address, (size_t) (_x + 2));
		EXPECT_EQ(table._entries[1].device_address, storage + 16);

		// A weak reduction is not translated and holds no slot.
		Task *weak = reduction(0, 4, true);
		table = translate(weak, &_cpu);
		EXPECT_EQ(table._entries[0].local_address, 0u);
		EXPECT_EQ(table._entries[0].device_address, 0u);
		endBody(weak, &_cpu);
		endBody(inner, &_cpu);
	}

	TEST_F(ReductionEngine, SumClosedByAReader)
	{
		_x[0] = 1000;
		std::vector<Task *> tasks;
		for (int i = 0; i < 5; i++)
			tasks.push_back(reduction(0, 2));
		Task *reader = access(READ_ACCESS_TYPE, 0, 2);
		EXPECT_FALSE(isReady(reader));
		for (size_t i = 0; i < tasks.size(); i++) {
			ASSERT_TRUE(isReady(tasks[i])) << "reductions run together";
			Table table = translate(tasks[i], (i % 2 == 0) ? &_cpu : &_cpuB);
			*privateElement(table, &_x[0]) += (int64_t) i + 1;
			*privateElement(table, &_x[1]) += 1;
		}
		for (size_t i = 0; i < tasks.size(); i++)
			endBody(tasks[i], (i % 2 == 0) ? &_cpu : &_cpuB);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 1015);
		EXPECT_EQ(_x[1], 5);
		finish(reader);
	}

	// With the slot kept by the CPU, a task that blocked on one CPU and
	// resumed on another shared its slot with the tasks that ran on its
	// first CPU meanwhile: both accumulated into one private copy at once.
	TEST_F(ReductionEngine, BlockedTaskKeepsItsSlotOnAnotherCPU)
	{
		Task *blocked = reduction(0, 1);
		Table blockedTable = translate(blocked, &_cpu);
		int64_t *blockedCopy = privateElement(blockedTable, &_x[0]);
		*blockedCopy += 1;

		// The task blocks; the CPU runs another task of the reduction.
		Task *next = reduction(0, 1);
		Table nextTable = translate(next, &_cpu);
		EXPECT_NE(privateElement(nextTable, &_x[0]), blockedCopy);
		*privateElement(nextTable, &_x[0]) += 2;
		endBody(next, &_cpu);

		// A third runs on the CPU where the blocked task resumes.
		Task *third = reduction(0, 1);
		Table thirdTable = translate(third, &_cpuB);
		EXPECT_NE(privateElement(thirdTable, &_x[0]), blockedCopy);
		*privateElement(thirdTable, &_x[0]) += 4;

		*blockedCopy += 8;
		endBody(blocked, &_cpuB);
		*privateElement(thirdTable, &_x[0]) += 16;
		endBody(third, &_cpuB);

		Task *reader = access(READ_ACCESS_TYPE, 0, 1);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 31);
		finish(reader);
	}

	// A piece that closes while an earlier access still uses the region is
	// combined privately and later into the region; counting it twice freed
	// the private storage of a task still accumulating into another piece.
	TEST_F(ReductionEngine, PieceCombinedPrivatelyThenIntoTheRegion)
	{
		Task *writer = access(READWRITE_ACCESS_TYPE, 0, 1);
		ASSERT_TRUE(isReady(writer));

		Task *first = reduction(0, 2);
		ASSERT_TRUE(isReady(first));
		Task *reader = access(READ_ACCESS_TYPE, 0, 1);
		Table table = translate(first, &_cpu);
		*privateElement(table, &_x[0]) += 1;
		*privateElement(table, &_x[1]) += 1;
		endBody(first, &_cpu);

		// Goes on over the second element while the first is still held.
		Task *second = reduction(1, 1);
		ASSERT_TRUE(isReady(second));
		table = translate(second, &_cpuB);
		int64_t *secondCopy = privateElement(table, &_x[1]);
		*secondCopy += 10;

		_x[0] = 50;
		finish(writer);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 51);

		*secondCopy += 100;
		endBody(second, &_cpuB);
		finish(reader);

		Task *all = access(READ_ACCESS_TYPE, 0, 2);
		ASSERT_TRUE(isReady(all));
		EXPECT_EQ(_x[0], 51);
		EXPECT_EQ(_x[1], 111);
		finish(all);
	}

	// The region's own storage becomes a slot while the first task still
	// runs on a private one: later tasks accumulate into the region itself,
	// and the closing combination adds the private slots to it without
	// adding the region to itself.
	TEST_F(ReductionEngine, RegionSlotTakenWhileTheReductionCombinesPrivately)
	{
		_x[0] = 7;
		Task *writer = access(READWRITE_ACCESS_TYPE, 0, 1);
		Task *first = reduction(0, 1);
		ASSERT_TRUE(isReady(first));
		Table firstTable = translate(first, &_cpu);
		*privateElement(firstTable, &_x[0]) += 1;

		_x[0] = 70;
		finish(writer);

		Task *second = reduction(0, 1);
		Task *third = reduction(0, 1);
		Table secondTable = translate(second, &_cpuB);
		EXPECT_EQ(privateElement(secondTable, &_x[0]), &_x[0]) << "the region is a slot now";
		Table thirdTable = translate(third, &_cpuB);
		*privateElement(secondTable, &_x[0]) += 10;
		*privateElement(thirdTable, &_x[0]) += 100;
		Task *reader = access(READ_ACCESS_TYPE, 0, 1);
		endBody(second, &_cpuB);
		endBody(third, &_cpuB);
		EXPECT_FALSE(isReady(reader));

		*privateElement(firstTable, &_x[0]) += 1000;
		endBody(first, &_cpu);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 1181);
		finish(reader);
	}

	// A weak reduction that no strong one joined has touched no slot: its
	// closing while the region is in use has nothing to aggregate.
	// A reduction that built its own state behind a reader whose child then
	// read too: the reader forwards read and the state, its child write.  A
	// worker that delivered the reader's satisfiability still holds the
	// reader's operation for the reduction while the reader, made ready by
	// its other access on another thread, runs, and its child's write reaches
	// the reduction first.  The reduction, complete and closed, combines into
	// the region then; the late state only lets it go.
	TEST_F(ReductionEngine, CombinesBeforeItsPredecessorsStateArrives)
	{
		Task *writer = access(READWRITE_ACCESS_TYPE, 0, 4);
		Task *other = submitWith([this](void *handler) { kordo_register_readwrite_depinfo(handler, &_other, sizeof(_other), 0); });
		Task *reader = submitWith([this](void *handler) {
			kordo_register_read_depinfo(handler, _x, sizeof(_x), 0);
			kordo_register_readwrite_depinfo(handler, &_other, sizeof(_other), 0);
		});
		Task *sum = reduction(0, 4);
		Task *after = access(READ_ACCESS_TYPE, 0, 4);
		ASSERT_TRUE(isReady(sum)) << "a reduction with a state of its own runs at once";
		ASSERT_FALSE(isReady(reader));
		ASSERT_FALSE(isReady(after));

		Table table = translate(sum, &_cpu);
		for (int64_t &element : _x)
			*privateElement(table, &element) += 3;
		endBody(sum, &_cpu);
		EXPECT_EQ(_x[0], 0) << "combined while the writer still runs";

		CPUDependencyData held;
		finishWithoutDrain(writer, held);
		drainUntil(held, sum);
		ASSERT_EQ(held._delayedOperations.size(), 1u);
		{
			const CPUDependencyData::UpdateOperation &operation = held._delayedOperations.front();
			EXPECT_TRUE(operation._makeReadSatisfied);
			EXPECT_TRUE(operation._setReductionInfo);
			EXPECT_FALSE(operation._makeWriteSatisfied);
		}

		finish(other);
		ASSERT_TRUE(isReady(reader));
		Task *child = access(READ_ACCESS_TYPE, 0, 4, reader);
		ASSERT_TRUE(isReady(child));
		finish(child);
		finish(reader);
		for (int64_t element : _x)
			EXPECT_EQ(element, 3) << "the region has no sum once the reduction may write";
		EXPECT_FALSE(isReady(after)) << "read overtook the held operation";
		EXPECT_FALSE(isDisposed(sum)) << "removed with an operation for it still queued";

		DataAccessRegistration::processDelayedOperationsSatisfiedOriginatorsAndRemovableTasks(held, &_cpu, true);
		EXPECT_TRUE(isDisposed(sum));
		ASSERT_TRUE(isReady(after));
		finish(after);
	}

	TEST_F(ReductionEngine, WeakReductionAloneClosesWithNoSlots)
	{
		_x[0] = 5;
		Task *writer = access(READWRITE_ACCESS_TYPE, 0, 1);
		Task *weak = reduction(0, 1, true);
		Task *reader = access(READ_ACCESS_TYPE, 0, 1);
		ASSERT_TRUE(isReady(weak));
		Table table = translate(weak, &_cpu);
		EXPECT_EQ(table._entries[0].device_address, 0u);
		endBody(weak, &_cpu);
		EXPECT_FALSE(isReady(reader));
		finish(writer);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 5);
		finish(reader);
	}

	TEST_F(ReductionEngine, NestedReductionsUnderAWeakReduction)
	{
		Task *parent = reduction(0, 2, true);
		ASSERT_TRUE(isReady(parent));
		std::vector<Task *> children;
		for (int i = 0; i < 4; i++) {
			TaskArgs *args = new TaskArgs();
			int64_t *base = _x;
			args->_register = [base](void *handler) {
				kordo_register_region_reduction_depinfo1(longSum, 0, handler, 0, "x", base, 16, 0, 16);
			};
			Task *child = createTask(parent, args, 0, &reductionType()._info);
			_numbers[child] = _created.size();
			_created.push_back(child);
			if (DataAccessRegistration::registerTaskDataAccesses(child, &_cpu, _cpu.getDependencyData()))
				_ready.push_back(child);
			children.push_back(child);
		}
		Task *reader = access(READ_ACCESS_TYPE, 0, 2);
		for (size_t i = 0; i < children.size(); i++) {
			ASSERT_TRUE(isReady(children[i]));
			Table table = translate(children[i], (i % 2 == 0) ? &_cpu : &_cpuB);
			*privateElement(table, &_x[0]) += 1;
			*privateElement(table, &_x[1]) += 2;
		}
		endBody(parent, &_cpu);
		EXPECT_FALSE(isReady(reader));
		for (size_t i = 0; i < children.size(); i++)
			endBody(children[i], (i % 2 == 0) ? &_cpu : &_cpuB);
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 4);
		EXPECT_EQ(_x[1], 8);
		finish(reader);
	}

	// Two sums over each half, a state per half, then a sum over the whole:
	// it follows both halves, finds two states and builds a third, so both
	// halves close.  Linking found that out only at the second half, after
	// it had linked the first half's last sum as one of the same state: done
	// with its body, that sum handed its slots to the new sum (whose state
	// has no such slots) and was marked as closing afterwards, with no
	// status change, so its half never combined what the tasks that ran
	// beside the first one (on private slots) added.
	class SumOverTwoStates : public ReductionEngine, public ::testing::WithParamInterface<bool> {
	};

	TEST_P(SumOverTwoStates, ClosesBothHalves)
	{
		const bool halvesDoneFirst = GetParam();
		std::vector<Task *> halves;
		std::vector<Table> tables;
		for (size_t first : {0, 2}) {
			for (int i = 0; i < 2; i++) {
				halves.push_back(reduction(first, 2));
				ASSERT_TRUE(isReady(halves.back()));
				tables.push_back(translate(halves.back(), (i == 0) ? &_cpu : &_cpuB));
				for (size_t e = first; e < first + 2; e++)
					*privateElement(tables.back(), &_x[e]) += (first == 0) ? 1 : 10;
			}
		}
		if (halvesDoneFirst) {
			for (size_t i = 0; i < halves.size(); i++)
				endBody(halves[i], (i % 2 == 0) ? &_cpu : &_cpuB);
		}

		Task *whole = reduction(0, 4);
		ASSERT_TRUE(isReady(whole));
		Table wholeTable = translate(whole, &_cpuB);
		for (int e = 0; e < 4; e++)
			*privateElement(wholeTable, &_x[e]) += 100;
		Task *reader = access(READ_ACCESS_TYPE, 0, 4);
		endBody(whole, &_cpuB);
		if (!halvesDoneFirst) {
			EXPECT_FALSE(isReady(reader));
			for (size_t i = 0; i < halves.size(); i++)
				endBody(halves[i], (i % 2 == 0) ? &_cpu : &_cpuB);
		}
		ASSERT_TRUE(isReady(reader));
		EXPECT_EQ(_x[0], 102);
		EXPECT_EQ(_x[1], 102);
		EXPECT_EQ(_x[2], 120);
		EXPECT_EQ(_x[3], 120);
		finish(reader);
	}

	INSTANTIATE_TEST_SUITE_P(ReductionEngine, SumOverTwoStates, ::testing::Bool(),
		[](const ::testing::TestParamInfo<bool> &info) { return info.param ? "HalvesDoneFirst" : "HalvesStillRunning"; });

	// A reader of one half closes the state there; the next sum over the
	// whole follows the reader over that half and the first state's last sum
	// over the other half, builds a state of its own and so closes the first
	// state over the other half too, while a writer still holds the region.
	// Linking gave the first state's last sum, done with its body, the new
	// sum as a successor of the same state before marking it as closing:
	// it handed the first state's slots to the new sum, whose state has
	// fewer slots.
	TEST_F(ReductionEngine, StateClosedOverOneHalfByAReaderAndOverTheOtherByTheNextState)
	{
		Task *writer = access(READWRITE_ACCESS_TYPE, 0, 4);
		Task *first = reduction(0, 4);
		Task *firstBeside = reduction(0, 4);
		ASSERT_TRUE(isReady(first));
		ASSERT_TRUE(isReady(firstBeside));
		Table firstTable = translate(first, &_cpu);
		Table besideTable = translate(firstBeside, &_cpuB);
		for (int64_t &element : _x) {
			*privateElement(firstTable, &element) += 1;
			*privateElement(besideTable, &element) += 2;
		}
		endBody(first, &_cpu);
		endBody(firstBeside, &_cpuB);

		Task *half = access(READ_ACCESS_TYPE, 0, 2);
		Task *second = reduction(0, 4);
		ASSERT_TRUE(isReady(second));
		Table secondTable = translate(second, &_cpuB);
		for (int64_t &element : _x)
			*privateElement(secondTable, &element) += 10;
		Task *reader = access(READ_ACCESS_TYPE, 0, 4);
		endBody(second, &_cpuB);
		EXPECT_FALSE(isReady(half));

		for (int64_t &element : _x)
			element = 1000;
		finish(writer);
		ASSERT_TRUE(isReady(half));
		EXPECT_EQ(_x[0], 1003);
		EXPECT_EQ(_x[1], 1003);
		EXPECT_FALSE(isReady(reader));
		finish(half);
		ASSERT_TRUE(isReady(reader));
		for (int64_t element : _x)
			EXPECT_EQ(element, 1013);
		finish(reader);
	}

	using ReductionEngineDeathTest = ReductionEngine;

	TEST_F(ReductionEngineDeathTest, DevicePlacesHaveNoReductions)
	{
		Task *task = reduction(0, 1);
		ComputePlace device {0, kordo_cuda_device};
		kordo_address_translation_entry_t table[2];
		EXPECT_DEATH(DataAccessRegistration::translateReductionAddresses(task, &device, table, 2),
			"Region dependencies do not support CUDA reductions");
		Table hostTable = translate(task, &_cpu);
		(void) hostTable;
		endBody(task, &_cpu);
	}
}
