// Reductions through the whole runtime, with real workers on every CPU:
// task types written as the compiler emits them (initialiser, combiner,
// bodies that accumulate through the translation table), for every built-in
// type and operation, nested, and with taskwaits in the middle of the
// bodies, after which a task may resume on another CPU.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"
#include "dependencies/linear-regions-fragmented/ReductionSpecific.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "kordo/dependencies.h"
#include "support/EmulatedTestBuild.hpp"

namespace {
	// The runtime for the whole program: workers, scheduler, engine.
	class RuntimeEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			RuntimeTest::start();
		}

		void TearDown() override
		{
			RuntimeTest::stop();
		}
	};

	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	//! Identity, combination and per-task contribution of one operation on
	//! one type, chosen so that every order of combination gives the same
	//! exact result (small integers, modular integer arithmetic).
	template <typename T>
	struct Operation {
		static constexpr bool integral = std::is_integral<T>::value;
		static constexpr bool boolean = std::is_same<T, bool>::value;

		static T identity(int op)
		{
			switch (op) {
				case RED_OP_PRODUCT:
					return T(1);
				case RED_OP_LOGICAL_AND:
				case RED_OP_LOGICAL_NXOR:
					return T(1);
				default:
					break;
			}
			if constexpr (integral) {
				if (op == RED_OP_BITWISE_AND) {
					if constexpr (boolean)
						return true;
					else
						return T(~T(0));
				}
			}
			if constexpr (!isComplex()) {
				if (op == RED_OP_MAXIMUM)
					return std::numeric_limits<T>::lowest();
				if (op == RED_OP_MINIMUM)
					return std::numeric_limits<T>::max();
			}
			return T(0);
		}

		static constexpr bool isComplex()
		{
			return !std::is_arithmetic<T>::value;
		}

		static T combine(int op, T a, T b)
		{
			switch (op) {
				case RED_OP_ADDITION:
					if constexpr (boolean)
						return a || b;
					else
						return T(a + b);
				case RED_OP_PRODUCT:
					if constexpr (boolean)
						return a && b;
					else
						return T(a * b);
				default:
					break;
			}
			if constexpr (!isComplex()) {
				switch (op) {
					case RED_OP_LOGICAL_AND:
						return T((a != T(0)) && (b != T(0)));
					case RED_OP_LOGICAL_OR:
						return T((a != T(0)) || (b != T(0)));
					case RED_OP_LOGICAL_XOR:
						return T((a != T(0)) != (b != T(0)));
					case RED_OP_LOGICAL_NXOR:
						return T((a != T(0)) == (b != T(0)));
					case RED_OP_MAXIMUM:
						return (a < b) ? b : a;
					case RED_OP_MINIMUM:
						return (b < a) ? b : a;
					default:
						break;
				}
			}
			if constexpr (integral) {
				switch (op) {
					case RED_OP_BITWISE_AND:
						return T(a & b);
					case RED_OP_BITWISE_OR:
						return T(a | b);
					case RED_OP_BITWISE_XOR:
						return T(a ^ b);
					default:
						break;
				}
			}
			return T(0);
		}

		//! What task i adds to element e.
		static T contribution(int op, int i, int e)
		{
			const int k = i * 3 + e;
			switch (op) {
				case RED_OP_ADDITION:
					return T(k % 5);
				case RED_OP_PRODUCT:
					// A few factors of 2 and 3: exact in every type.
					return T((k % 61 == 0) ? 2 : ((k % 67 == 0) ? 3 : 1));
				case RED_OP_LOGICAL_AND:
				case RED_OP_LOGICAL_NXOR:
					return T(k != 77);
				case RED_OP_LOGICAL_OR:
					return T(k == 77);
				case RED_OP_LOGICAL_XOR:
					return T(k % 2);
				case RED_OP_MAXIMUM:
				case RED_OP_MINIMUM:
					return T((k * 37) % 101);
				default:
					break;
			}
			if constexpr (boolean) {
				return (k % 7) != 0;
			} else if constexpr (integral) {
				switch (op) {
					case RED_OP_BITWISE_AND:
						return T(~(T(1) << (k % 7)));
					case RED_OP_BITWISE_OR:
						return T(T(1) << (k % 7));
					case RED_OP_BITWISE_XOR:
						return T(k * 13);
					default:
						break;
				}
			}
			return T(0);
		}
	};

	const int ELEMENTS = 3;

	//! Repetitions of a shape: under the emulator, where this was the
	//! longest of the serial tests, one run of each still shows what the
	//! 32-bit target changes (sizes, alignment, the storage of each slot);
	//! the races are the native and sanitizer runs' to find.
	int repetitions(int native)
	{
		return EmulatedTestBuild ? std::max(1, native / 4) : native;
	}

	//! One reduction as the compiler describes it to the runtime.
	struct Case {
		std::string _name;
		int _typeAndOperator;
		size_t _elementSize;
		void (*_initializer)(void *, void *, size_t);
		void (*_combiner)(void *, void *, size_t);
		//! Accumulates task i's contribution into the ELEMENTS at storage.
		std::function<void(void *storage, int i)> _accumulate;
		//! Writes a start value into storage and the expected result after
		//! tasks 0 .. n-1 into expected.
		std::function<void(void *storage, void *expected, int n)> _prepare;
		//! Element by element: long double has padding bytes.
		std::function<bool(const void *, const void *)> _equal;
	};

	template <typename T, int Op>
	void initializeElements(void *priv, void *, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(T); i++)
			((T *) priv)[i] = Operation<T>::identity(Op);
	}

	template <typename T, int Op>
	void combineElements(void *out, void *in, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(T); i++)
			((T *) out)[i] = Operation<T>::combine(Op, ((T *) out)[i], ((T *) in)[i]);
	}

	template <typename T, int Op>
	Case makeCase(const char *typeName, int type)
	{
		Case c;
		c._name = std::string(typeName) + " op " + std::to_string(Op);
		c._typeAndOperator = type + Op;
		c._elementSize = sizeof(T);
		c._initializer = initializeElements<T, Op>;
		c._combiner = combineElements<T, Op>;
		c._accumulate = [](void *storage, int i) {
			for (int e = 0; e < ELEMENTS; e++)
				((T *) storage)[e] = Operation<T>::combine(Op, ((T *) storage)[e], Operation<T>::contribution(Op, i, e));
		};
		c._prepare = [](void *storage, void *expected, int n) {
			for (int e = 0; e < ELEMENTS; e++) {
				// The region's own value takes part as one more contribution.
				T start = Operation<T>::contribution(Op, 1000, e);
				((T *) storage)[e] = start;
				T result = start;
				for (int i = 0; i < n; i++)
					result = Operation<T>::combine(Op, result, Operation<T>::contribution(Op, i, e));
				((T *) expected)[e] = result;
			}
		};
		c._equal = [](const void *a, const void *b) {
			for (int e = 0; e < ELEMENTS; e++) {
				if (!(((const T *) a)[e] == ((const T *) b)[e]))
					return false;
			}
			return true;
		};
		return c;
	}

	template <typename T>
	void addArithmetic(std::vector<Case> &cases, const char *name, int type)
	{
		cases.push_back(makeCase<T, RED_OP_ADDITION>(name, type));
		cases.push_back(makeCase<T, RED_OP_PRODUCT>(name, type));
		if constexpr (std::is_arithmetic<T>::value) {
			cases.push_back(makeCase<T, RED_OP_LOGICAL_AND>(name, type));
			cases.push_back(makeCase<T, RED_OP_LOGICAL_OR>(name, type));
			cases.push_back(makeCase<T, RED_OP_LOGICAL_XOR>(name, type));
			cases.push_back(makeCase<T, RED_OP_LOGICAL_NXOR>(name, type));
			cases.push_back(makeCase<T, RED_OP_MAXIMUM>(name, type));
			cases.push_back(makeCase<T, RED_OP_MINIMUM>(name, type));
		}
		if constexpr (std::is_integral<T>::value) {
			cases.push_back(makeCase<T, RED_OP_BITWISE_AND>(name, type));
			cases.push_back(makeCase<T, RED_OP_BITWISE_OR>(name, type));
			cases.push_back(makeCase<T, RED_OP_BITWISE_XOR>(name, type));
		}
	}

	const std::vector<Case> &everyCase()
	{
		static std::vector<Case> cases;
		if (cases.empty()) {
			addArithmetic<char>(cases, "char", RED_TYPE_CHAR);
			addArithmetic<signed char>(cases, "signed char", RED_TYPE_SIGNED_CHAR);
			addArithmetic<unsigned char>(cases, "unsigned char", RED_TYPE_UNSIGNED_CHAR);
			addArithmetic<short>(cases, "short", RED_TYPE_SHORT);
			addArithmetic<unsigned short>(cases, "unsigned short", RED_TYPE_UNSIGNED_SHORT);
			addArithmetic<int>(cases, "int", RED_TYPE_INT);
			addArithmetic<unsigned int>(cases, "unsigned int", RED_TYPE_UNSIGNED_INT);
			addArithmetic<long>(cases, "long", RED_TYPE_LONG);
			addArithmetic<unsigned long>(cases, "unsigned long", RED_TYPE_UNSIGNED_LONG);
			addArithmetic<long long>(cases, "long long", RED_TYPE_LONG_LONG);
			addArithmetic<unsigned long long>(cases, "unsigned long long", RED_TYPE_UNSIGNED_LONG_LONG);
			addArithmetic<float>(cases, "float", RED_TYPE_FLOAT);
			addArithmetic<double>(cases, "double", RED_TYPE_DOUBLE);
			addArithmetic<long double>(cases, "long double", RED_TYPE_LONG_DOUBLE);
			addArithmetic<std::complex<float>>(cases, "complex float", RED_TYPE_COMPLEX_FLOAT);
			addArithmetic<std::complex<double>>(cases, "complex double", RED_TYPE_COMPLEX_DOUBLE);
			addArithmetic<std::complex<long double>>(cases, "complex long double", RED_TYPE_COMPLEX_LONG_DOUBLE);
			addArithmetic<bool>(cases, "bool", RED_TYPE_BOOLEAN);
		}
		return cases;
	}

	// The tasks of a program.  The arguments block is what the compiler
	// would capture: the region, the reduction and the task's part.
	struct ReductionTypes;

	struct ReductionArgs {
		const Case *_case;
		ReductionTypes *_types;
		void *_target;
		int _index;
		bool _weak;
		//! Strong reduction children to create (and how many per child).
		int _children;
		int _grandchildren;
		//! Where the body waits for its children: -1 never, 0 before
		//! accumulating, 1 after accumulating once (then again after).
		int _taskwait;
	};

	void *privateAddress(kordo_address_translation_entry_t *table, void *target)
	{
		if ((table == nullptr) || (table[0].local_address == 0))
			return target;
		return (void *) (table[0].device_address + ((size_t) target - table[0].local_address));
	}

	void declareReduction(void *argsBlock, void *, void *handler)
	{
		ReductionArgs *args = (ReductionArgs *) argsBlock;
		int size = (int) (args->_case->_elementSize * ELEMENTS);
		if (args->_weak)
			kordo_register_region_weak_reduction_depinfo1(args->_case->_typeAndOperator, 0, handler, 0, "x", args->_target, size, 0, size);
		else
			kordo_register_region_reduction_depinfo1(args->_case->_typeAndOperator, 0, handler, 0, "x", args->_target, size, 0, size);
	}

	void runReduction(void *argsBlock, void *, kordo_address_translation_entry_t *table);

	//! One registered task type per reduction, as the compiler makes one
	//! per task construct.
	struct ReductionTypes {
		kordo_task_implementation_info_t _implementation;
		kordo_task_info_t _info;
		kordo_task_invocation_info_t _invocation;
		void (*_initializers[1])(void *, void *, size_t);
		void (*_combiners[1])(void *, void *, size_t);
		//! Contributions made, to check the expected count.
		std::atomic<int> _contributions {0};

		explicit ReductionTypes(const Case &c)
		{
			_initializers[0] = c._initializer;
			_combiners[0] = c._combiner;
			_implementation = kordo_task_implementation_info_t();
			_implementation.device_type_id = kordo_host_device;
			_implementation.run = runReduction;
			_implementation.task_type_label = "reduction-runtime-test";
			_implementation.declaration_source = "ReductionRuntimeTest.cpp";
			_info = kordo_task_info_t();
			_info.num_symbols = 1;
			_info.register_depinfo = declareReduction;
			_info.implementation_count = 1;
			_info.implementations = &_implementation;
			_info.reduction_initializers = _initializers;
			_info.reduction_combiners = _combiners;
			_invocation = kordo_task_invocation_info_t();
			_invocation.invocation_source = "reduction runtime test";
			kordo_register_task_info(&_info);
		}

		//! A child of the running task.
		void spawn(const ReductionArgs &args)
		{
			void *argsBlock = nullptr;
			void *task = nullptr;
			kordo_create_task(&_info, &_invocation, nullptr, sizeof(ReductionArgs), &argsBlock, &task, 0, 0);
			*(ReductionArgs *) argsBlock = args;
			kordo_submit_task(task);
		}
	};

	//! Registered task types stay for the process, as the compiler's do.
	ReductionTypes *typesOf(const Case &c)
	{
		static std::deque<ReductionTypes> types;
		types.emplace_back(c);
		return &types.back();
	}

	void runReduction(void *argsBlock, void *, kordo_address_translation_entry_t *table)
	{
		ReductionArgs args = *(ReductionArgs *) argsBlock;
		void *storage = privateAddress(table, args._target);
		for (int i = 0; i < args._children; i++) {
			ReductionArgs child = args;
			child._index = args._index * 16 + i + 1;
			child._weak = false;
			child._children = args._grandchildren;
			child._grandchildren = 0;
			args._types->spawn(child);
		}
		if (args._weak)
			return;
		if (args._taskwait == 0)
			kordo_taskwait("before");
		args._case->_accumulate(storage, args._index);
		args._types->_contributions++;
		if (args._taskwait == 1) {
			kordo_taskwait("middle");
			// The table still holds: the slot is this task's wherever it
			// resumed.
			args._case->_accumulate(storage, args._index + 100000);
			args._types->_contributions++;
		}
	}

	//! Runs body as a task without accesses and waits for its end.
	void runAsTask(std::function<void()> body)
	{
		static RuntimeTest::TaskType rootType;
		std::atomic<bool> done(false);
		RuntimeTest::spawn(rootType, [&] {
			body();
			done = true;
		});
		ASSERT_TRUE(RuntimeTest::waitFor([&] { return done.load(); }));
	}

	TEST(ReductionRuntime, EveryTypeAndOperationOverManyTasks)
	{
		const int tasks = 120;
		long liveObjects = DataAccessAccounting::liveObjects();
		for (const Case &c : everyCase()) {
			ReductionTypes *types = typesOf(c);
			alignas(64) unsigned char region[ELEMENTS * 32];
			alignas(64) unsigned char expected[ELEMENTS * 32];
			c._prepare(region, expected, tasks);
			runAsTask([&] {
				for (int i = 0; i < tasks; i++)
					types->spawn(ReductionArgs {&c, types, region, i, false, 0, 0, -1});
				kordo_taskwait("close");
			});
			EXPECT_TRUE(c._equal(region, expected)) << c._name;
			EXPECT_EQ(types->_contributions.load(), tasks);
		}
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	// Shapes of one int64 sum: nesting, weak parents, taskwaits before and
	// in the middle of the bodies.  The expected value comes from the
	// contributions that the bodies counted and checked by a sequential fold.
	struct Shape {
		const char *_name;
		int _tasks;
		bool _weak;
		int _children;
		int _grandchildren;
		int _taskwait;
	};

	class ReductionShapes : public ::testing::TestWithParam<Shape> {
	};

	int64_t expectedSum(const Shape &shape)
	{
		// Sum's contribution of task index i on element 0 is (3i) % 5; fold
		// the same tree sequentially.
		std::function<int64_t(int, bool, int, int)> visit = [&](int index, bool weak, int children, int grandchildren) -> int64_t {
			int64_t sum = 0;
			for (int i = 0; i < children; i++)
				sum += visit(index * 16 + i + 1, false, grandchildren, 0);
			if (!weak) {
				sum += (index * 3) % 5;
				if (shape._taskwait == 1)
					sum += ((index + 100000) * 3) % 5;
			}
			return sum;
		};
		int64_t total = (1000 * 3) % 5;
		for (int i = 0; i < shape._tasks; i++)
			total += visit(i, shape._weak, shape._children, shape._grandchildren);
		return total;
	}

	TEST_P(ReductionShapes, ExactSum)
	{
		const Shape &shape = GetParam();
		static const Case sum = makeCase<int64_t, RED_OP_ADDITION>("int64", RED_TYPE_LONG_LONG);
		ReductionTypes *types = typesOf(sum);
		long liveObjects = DataAccessAccounting::liveObjects();
		for (int repetition = 0; repetition < repetitions(3); repetition++) {
			alignas(64) int64_t region[ELEMENTS];
			int64_t expected[ELEMENTS];
			sum._prepare(region, expected, 0);
			runAsTask([&] {
				for (int i = 0; i < shape._tasks; i++)
					types->spawn(ReductionArgs {&sum, types, region, i, shape._weak, shape._children, shape._grandchildren, shape._taskwait});
				kordo_taskwait("close");
			});
			EXPECT_EQ(region[0], expectedSum(shape)) << shape._name << ", repetition " << repetition;
		}
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	INSTANTIATE_TEST_SUITE_P(Shapes, ReductionShapes, ::testing::Values(
		Shape {"flat", 2000, false, 0, 0, -1},
		Shape {"taskwait in the middle", 300, false, 0, 0, 1},
		Shape {"children of reductions", 200, false, 3, 0, -1},
		Shape {"children, taskwait in the middle", 200, false, 3, 0, 1},
		Shape {"grandchildren, taskwaits in the middle", 60, false, 3, 2, 1},
		Shape {"weak parents", 200, true, 4, 0, -1},
		Shape {"weak parents with grandchildren", 60, true, 3, 3, -1},
		Shape {"taskwait before accumulating", 200, false, 2, 0, 0}),
		[](const ::testing::TestParamInfo<Shape> &info) {
			std::string name = info.param._name;
			for (char &ch : name) {
				if (!isalnum((unsigned char) ch))
					ch = '_';
			}
			return name;
		});
}

namespace {
	// Programs of int sums over parts of one array, with readers and writers
	// of parts between them, run in rounds that each end with a taskwait.
	// Every reader must see what the program, run sequentially, has there.
	struct PartStep {
		//! 'r' a sum, 'i' a reader, 'o' a writer, 'p' a pause of the parent
		//! (lo milliseconds).
		char _kind;
		int _lo;
		int _hi;
	};

	const int PART_ELEMENTS = 32;

	struct PartProgram;

	struct PartArgs {
		PartProgram *_program;
		char _kind;
		int _lo;
		int _hi;
		int _value;
		//! Where a reader leaves what it saw.
		int *_seen;
	};

	int *partStart(const PartArgs &args);

	void declarePart(void *argsBlock, void *, void *handler)
	{
		PartArgs *args = (PartArgs *) argsBlock;
		int *start = partStart(*args);
		long size = (long) ((args->_hi - args->_lo) * sizeof(int));
		if (args->_kind == 'r')
			kordo_register_region_reduction_depinfo1(RED_TYPE_INT + RED_OP_ADDITION, 0, handler, 0, "part", start, size, 0, size);
		else if (args->_kind == 'i')
			kordo_register_read_depinfo(handler, start, (size_t) size, 0);
		else
			kordo_register_write_depinfo(handler, start, (size_t) size, 0);
	}

	void initializeInts(void *priv, void *, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int); i++)
			((int *) priv)[i] = 0;
	}

	void combineInts(void *out, void *in, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int); i++)
			((int *) out)[i] += ((int *) in)[i];
	}

	void runPart(void *argsBlock, void *, kordo_address_translation_entry_t *table);

	struct PartProgram {
		kordo_task_implementation_info_t _implementation;
		kordo_task_info_t _info;
		kordo_task_invocation_info_t _invocation;
		void (*_initializers[1])(void *, void *, size_t) = {initializeInts};
		void (*_combiners[1])(void *, void *, size_t) = {combineInts};
		alignas(64) int _part[PART_ELEMENTS];

		PartProgram()
		{
			_implementation = kordo_task_implementation_info_t();
			_implementation.device_type_id = kordo_host_device;
			_implementation.run = runPart;
			_implementation.task_type_label = "part-sum";
			_implementation.declaration_source = "ReductionRuntimeTest.cpp";
			_info = kordo_task_info_t();
			_info.num_symbols = 1;
			_info.register_depinfo = declarePart;
			_info.implementation_count = 1;
			_info.implementations = &_implementation;
			_info.reduction_initializers = _initializers;
			_info.reduction_combiners = _combiners;
			_invocation = kordo_task_invocation_info_t();
			_invocation.invocation_source = "part sum";
			kordo_register_task_info(&_info);
		}

		void spawn(const PartArgs &args)
		{
			void *argsBlock = nullptr;
			void *task = nullptr;
			kordo_create_task(&_info, &_invocation, nullptr, sizeof(PartArgs), &argsBlock, &task, 0, 0);
			*(PartArgs *) argsBlock = args;
			kordo_submit_task(task);
		}
	};

	int *partStart(const PartArgs &args)
	{
		return args._program->_part + args._lo;
	}

	void runPart(void *argsBlock, void *, kordo_address_translation_entry_t *table)
	{
		PartArgs *args = (PartArgs *) argsBlock;
		int *start = partStart(*args);
		if (args->_kind == 'r') {
			int *storage = (int *) privateAddress(table, start);
			for (int e = 0; e < args->_hi - args->_lo; e++)
				storage[e] += args->_value;
		} else if (args->_kind == 'i') {
			for (int e = 0; e < args->_hi - args->_lo; e++)
				args->_seen[e] = start[e];
		} else {
			for (int e = 0; e < args->_hi - args->_lo; e++)
				start[e] = args->_value;
		}
	}

	//! Runs steps rounds times, each round closed by a taskwait; expects
	//! every reader to see the sequential values.
	void runPartProgram(const char *name, const std::vector<PartStep> &steps, int rounds)
	{
		static PartProgram program;
		long liveObjects = DataAccessAccounting::liveObjects();
		for (int e = 0; e < PART_ELEMENTS; e++)
			program._part[e] = 0;
		std::vector<int> model(PART_ELEMENTS, 0);
		struct Reading {
			int _round;
			size_t _step;
			int _lo;
			std::vector<int> _expected;
			std::vector<int> _seen;
		};
		std::deque<Reading> readings;
		std::vector<std::vector<PartArgs>> tasks(rounds);
		for (int round = 0; round < rounds; round++) {
			for (size_t s = 0; s < steps.size(); s++) {
				const PartStep &step = steps[s];
				PartArgs args {&program, step._kind, step._lo, step._hi, (int) ((round * 31 + s * 7) % 13) + 1, nullptr};
				if (step._kind == 'r') {
					for (int e = step._lo; e < step._hi; e++)
						model[e] += args._value;
				} else if (step._kind == 'o') {
					for (int e = step._lo; e < step._hi; e++)
						model[e] = args._value;
				} else if (step._kind == 'i') {
					readings.push_back(Reading {round, s, step._lo,
						std::vector<int>(model.begin() + step._lo, model.begin() + step._hi),
						std::vector<int>(step._hi - step._lo, -1)});
					args._seen = readings.back()._seen.data();
				}
				tasks[round].push_back(args);
			}
		}
		runAsTask([&] {
			for (int round = 0; round < rounds; round++) {
				for (size_t s = 0; s < steps.size(); s++) {
					if (steps[s]._kind == 'p')
						std::this_thread::sleep_for(std::chrono::milliseconds(steps[s]._lo));
					else
						program.spawn(tasks[round][s]);
				}
				kordo_taskwait("round");
			}
		});
		for (const Reading &reading : readings) {
			for (size_t e = 0; e < reading._expected.size(); e++) {
				EXPECT_EQ(reading._seen[e], reading._expected[e]) << name << ": round " << reading._round << ", step "
					<< reading._step << ", element " << reading._lo + (int) e;
			}
		}
		for (int e = 0; e < PART_ELEMENTS; e++)
			EXPECT_EQ(program._part[e], model[e]) << name << ": element " << e << " at the end";
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects) << name;
	}

	std::vector<PartStep> repeated(PartStep step, int times)
	{
		return std::vector<PartStep>(times, step);
	}

	std::vector<PartStep> concatenated(std::initializer_list<std::vector<PartStep>> parts)
	{
		std::vector<PartStep> result;
		for (const std::vector<PartStep> &part : parts)
			result.insert(result.end(), part.begin(), part.end());
		return result;
	}

	TEST(ReductionRuntime, SiblingStatesWithTheSameIndexClosedByOneSum)
	{
		const std::vector<PartStep> steps = concatenated({
			repeated(PartStep {'r', 0, 10}, 5), repeated(PartStep {'r', 10, 20}, 5), repeated(PartStep {'r', 0, 20}, 5),
			{PartStep {'i', 0, 20}}});
		for (int repetition = 0; repetition < repetitions(20); repetition++)
			runPartProgram("halves then whole", steps, 10);
	}

	TEST(ReductionRuntime, StateClosedOverOneHalfWhileTheNextStarts)
	{
		const std::vector<PartStep> steps = concatenated({
			{PartStep {'o', 0, 32}}, repeated(PartStep {'r', 0, 32}, 20), {PartStep {'i', 0, 16}, PartStep {'p', 20, 0}},
			repeated(PartStep {'r', 0, 32}, 20), {PartStep {'i', 0, 32}}});
		for (int repetition = 0; repetition < repetitions(3); repetition++)
			runPartProgram("half read between sums", steps, 10);
	}
}
