// Array sections of one to eight dimensions, declared through the exported
// multidimensional functions, checked against the one-dimensional calls
// they make (the instrumentation reports, empty ones included) and the
// accesses the engine holds afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <InstrumentRecording.hpp>

#include "EngineFixture.hpp"
#include "HostEnvironment.hpp"
#include "kordo/multidimensional.h"

using namespace DependencyTest;

EngineFixture *EngineFixture::_current = nullptr;

namespace {
	// Reduction accesses are sized by the CPU count.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	alignas(64) char memory[1 << 15];

	//! One dimension as the program passes it.
	struct Dim {
		long _size;
		long _start;
		long _end;
	};

	typedef void (*any_function_t)();

	//! One access kind of the family: its functions of one to eight
	//! dimensions and what it declares.
	struct Kind {
		const char *_name;
		DataAccessType _type;
		bool _weak;
		bool _reduction;
		any_function_t _functions[8];
	};

#define KORDO_TEST_FAMILY(kind) { \
		(any_function_t) kordo_register_region_##kind##_depinfo1, (any_function_t) kordo_register_region_##kind##_depinfo2, \
		(any_function_t) kordo_register_region_##kind##_depinfo3, (any_function_t) kordo_register_region_##kind##_depinfo4, \
		(any_function_t) kordo_register_region_##kind##_depinfo5, (any_function_t) kordo_register_region_##kind##_depinfo6, \
		(any_function_t) kordo_register_region_##kind##_depinfo7, (any_function_t) kordo_register_region_##kind##_depinfo8}

	const Kind kinds[] = {
		{"read", READ_ACCESS_TYPE, false, false, KORDO_TEST_FAMILY(read)},
		{"write", WRITE_ACCESS_TYPE, false, false, KORDO_TEST_FAMILY(write)},
		{"readwrite", READWRITE_ACCESS_TYPE, false, false, KORDO_TEST_FAMILY(readwrite)},
		{"weak_read", READ_ACCESS_TYPE, true, false, KORDO_TEST_FAMILY(weak_read)},
		{"weak_write", WRITE_ACCESS_TYPE, true, false, KORDO_TEST_FAMILY(weak_write)},
		{"weak_readwrite", READWRITE_ACCESS_TYPE, true, false, KORDO_TEST_FAMILY(weak_readwrite)},
		{"concurrent", CONCURRENT_ACCESS_TYPE, false, false, KORDO_TEST_FAMILY(concurrent)},
		{"commutative", COMMUTATIVE_ACCESS_TYPE, false, false, KORDO_TEST_FAMILY(commutative)},
		{"weak_commutative", COMMUTATIVE_ACCESS_TYPE, true, false, KORDO_TEST_FAMILY(weak_commutative)},
		{"reduction", REDUCTION_ACCESS_TYPE, false, true, KORDO_TEST_FAMILY(reduction)},
		{"weak_reduction", REDUCTION_ACCESS_TYPE, true, true, KORDO_TEST_FAMILY(weak_reduction)},
	};

	const Kind &read = kinds[0];
	const Kind &reduction = kinds[9];

	const int reductionOperation = 1001;
	const int reductionIndex = 0;

	template <size_t... I>
	void callAccess(any_function_t function, void *handler, void *base, const long *d, std::index_sequence<I...>)
	{
		typedef void (*function_t)(void *, int, const char *, void *, decltype((void) I, 0L)...);
		reinterpret_cast<function_t>(function)(handler, 0, "section", base, d[I]...);
	}

	template <size_t... I>
	void callReduction(any_function_t function, void *handler, void *base, const long *d, std::index_sequence<I...>)
	{
		typedef void (*function_t)(int, int, void *, int, const char *, void *, decltype((void) I, 0L)...);
		reinterpret_cast<function_t>(function)(reductionOperation, reductionIndex, handler, 0, "section", base, d[I]...);
	}

	template <size_t N>
	void declareWith(const Kind &kind, void *handler, void *base, const long *d)
	{
		if (kind._reduction)
			callReduction(kind._functions[N - 1], handler, base, d, std::make_index_sequence<3 * N>());
		else
			callAccess(kind._functions[N - 1], handler, base, d, std::make_index_sequence<3 * N>());
	}

	typedef void (*declare_t)(const Kind &, void *, void *, const long *);
	const declare_t declareByCount[8] = {
		declareWith<1>, declareWith<2>, declareWith<3>, declareWith<4>,
		declareWith<5>, declareWith<6>, declareWith<7>, declareWith<8>};

	//! Declares the section (dimensions innermost first) through the kind's
	//! function of that many dimensions.
	void declare(const Kind &kind, void *handler, void *base, const std::vector<Dim> &dims)
	{
		assert((dims.size() >= 1) && (dims.size() <= 8));
		std::vector<long> flat;
		for (const Dim &dim : dims) {
			flat.push_back(dim._size);
			flat.push_back(dim._start);
			flat.push_back(dim._end);
		}
		declareByCount[dims.size() - 1](kind, handler, base, flat.data());
	}

	//! One call of a one-dimensional function as the instrumentation saw it.
	struct Report {
		int _type;
		bool _weak;
		uintptr_t _start;
		size_t _length;

		bool operator==(const Report &other) const
		{
			return (_type == other._type) && (_weak == other._weak) && (_start == other._start) && (_length == other._length);
		}
	};

	std::ostream &operator<<(std::ostream &o, const Report &report)
	{
		return o << "[" << std::hex << report._start << std::dec << "+" << report._length << " type " << report._type
			<< (report._weak ? " weak]" : "]");
	}

	//! The calling thread's access reports: the hook records (task, type,
	//! weak, start, length).
	std::vector<Report> accessReports()
	{
		std::vector<Report> result;
		for (const Instrument::Recording::Event &event : Instrument::Recording::events()) {
			if (event.name != "registerTaskAccess")
				continue;
			std::vector<std::string> fields;
			size_t from = 0;
			for (size_t comma; (comma = event.arguments.find(", ", from)) != std::string::npos; from = comma + 2)
				fields.push_back(event.arguments.substr(from, comma - from));
			fields.push_back(event.arguments.substr(from));
			EXPECT_GE(fields.size(), 4u) << event;
			const size_t n = fields.size();
			result.push_back(Report {std::atoi(fields[n - 4].c_str()), fields[n - 3] == "true",
				(uintptr_t) std::strtoull(fields[n - 2].c_str(), nullptr, 16), (size_t) std::strtoull(fields[n - 1].c_str(), nullptr, 10)});
		}
		return result;
	}

	//! Pieces as (offset from memory, length).
	typedef std::vector<std::pair<size_t, size_t>> Layout;

	void addsUp(void *, void *, size_t)
	{
	}

	void (*reductionInitializers[])(void *, void *, size_t) = {addsUp};
	void (*reductionCombiners[])(void *, void *, size_t) = {addsUp};

	//! The test task type, with a reduction's initialiser and combiner.
	TestTaskType &reductionTaskType()
	{
		static TestTaskType type = []() {
			TestTaskType result;
			result._info.reduction_initializers = reductionInitializers;
			result._info.reduction_combiners = reductionCombiners;
			return result;
		}();
		return type;
	}

	//! What a declaration did: its one-dimensional calls (empty ones
	//! included) and the accesses the task holds, as plain words.
	std::string describe(const std::vector<Report> &reports, const std::vector<EngineFixture::Piece> &accesses)
	{
		std::string text;
		for (const Report &report : reports) {
			text += "call " + std::to_string(report._start - (uintptr_t) memory) + " " + std::to_string(report._length)
				+ " type " + std::to_string(report._type) + " weak " + std::to_string(report._weak) + "; ";
		}
		for (const EngineFixture::Piece &piece : accesses) {
			text += "access " + std::to_string(piece._offset) + " " + std::to_string(piece._length)
				+ " type " + std::to_string((int) piece._type) + " weak " + std::to_string(piece._weak) + "; ";
		}
		return text + "end";
	}

	class MultidimensionalRegistration : public EngineFixture {
	protected:
		//! The task's accesses with neighbours of one kind joined: linking
		//! cuts an access where earlier siblings' accesses ended.
		static std::vector<Piece> joinedPieces(Task *task)
		{
			std::vector<Piece> joined;
			for (const Piece &piece : pieces(task, memory)) {
				if (!joined.empty() && (joined.back()._offset + joined.back()._length == piece._offset)
					&& (joined.back()._type == piece._type) && (joined.back()._weak == piece._weak)
				) {
					joined.back()._length += piece._length;
				} else {
					joined.push_back(piece);
				}
			}
			return joined;
		}

		//! Submits a child of the root that declares what declare does.
		Task *submitDeclaring(std::function<void(void *)> declare)
		{
			TaskArgs *args = new TaskArgs();
			args->_register = declare;
			Instrument::Recording::clear();
			Task *task = createTask(_root, args, 0, &reductionTaskType()._info);
			_numbers[task] = _created.size();
			_created.push_back(task);
			if (DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData()))
				_ready.push_back(task);
			return task;
		}

		//! Declares the section in a task and checks that its calls are
		//! expected, each of the kind's type and weakness, and that its
		//! accesses are the non-empty calls.
		void checkLayout(const Kind &kind, const std::vector<Dim> &dims, const Layout &expected)
		{
			std::vector<Report> expectedReports;
			std::vector<Piece> expectedAccesses;
			for (const std::pair<size_t, size_t> &call : expected) {
				expectedReports.push_back(Report {(int) kind._type, kind._weak, (uintptr_t) memory + call.first, call.second});
				if (call.second == 0)
					continue;
				// Whole reduction rows may touch; joined as the task's are.
				if (!expectedAccesses.empty() && (expectedAccesses.back()._offset + expectedAccesses.back()._length == call.first))
					expectedAccesses.back()._length += call.second;
				else
					expectedAccesses.push_back(Piece {call.first, call.second, kind._type, kind._weak});
			}
			auto declareSection = [&kind, dims](void *handler) { declare(kind, handler, memory, dims); };

			if (!kind._reduction) {
				Task *task = submitDeclaring(declareSection);
				EXPECT_EQ(accessReports(), expectedReports);
				EXPECT_EQ(joinedPieces(task), expectedAccesses);
				finish(task);
				return;
			}
			// A reduction's end needs the private slots of a task that ran,
			// which this fixture does not give: the declaration is looked at
			// in a child process that ends right after it.
			EXPECT_EXIT({
				Task *task = submitDeclaring(declareSection);
				fprintf(stderr, "%s\n", describe(accessReports(), joinedPieces(task)).c_str());
				fflush(stderr);
				_exit(0);
			}, ::testing::ExitedWithCode(0), describe(expectedReports, expectedAccesses));
		}
	};

	// Sections and the exact calls they make.

	struct SectionCase {
		const char *_name;
		const Kind *_kind;
		std::vector<Dim> _dims;
		Layout _expected;
	};

	std::ostream &operator<<(std::ostream &o, const SectionCase &c)
	{
		return o << c._name;
	}

	class SectionTest : public MultidimensionalRegistration, public ::testing::WithParamInterface<SectionCase> {
	};

	TEST_P(SectionTest, MakesTheseOneDimensionalCalls)
	{
		const SectionCase &c = GetParam();
		checkLayout(*c._kind, c._dims, c._expected);
	}

	// A byte array of 4 x 5 x 8: strides 1, 8 and 40.
	INSTANTIATE_TEST_SUITE_P(Sections, SectionTest, ::testing::Values(
		SectionCase {"outer rows of whole planes are one region", &read, {{8, 0, 8}, {5, 0, 5}, {4, 1, 3}}, {{40, 80}}},
		SectionCase {"strided in two dimensions", &read, {{8, 2, 6}, {5, 1, 3}, {4, 0, 2}}, {{10, 4}, {18, 4}, {50, 4}, {58, 4}}},
		SectionCase {"whole rows merge with their bytes", &read, {{8, 0, 8}, {5, 1, 3}, {4, 0, 2}}, {{8, 16}, {48, 16}}},
		SectionCase {"empty middle dimension visits nothing", &read, {{8, 2, 6}, {5, 3, 3}, {4, 0, 2}}, {}},
		SectionCase {"empty merged range is one empty call per outer index", &read, {{8, 0, 8}, {5, 3, 3}, {4, 0, 2}}, {{24, 0}, {64, 0}}},
		SectionCase {"outer end before start visits nothing", &read, {{8, 2, 6}, {5, 1, 3}, {4, 2, 1}}, {}},
		SectionCase {"one dimension", &read, {{8, 2, 6}}, {{2, 4}}},
		SectionCase {"one empty dimension is one empty call", &read, {{8, 4, 4}}, {{4, 0}}},
		SectionCase {"a size of 0 counts as fully covered", &read, {{0, 0, 0}, {3, 1, 2}}, {{0, 0}}},
		SectionCase {"merging stops at the first partial dimension", &read, {{8, 0, 8}, {5, 1, 4}, {4, 0, 4}, {2, 1, 2}},
			{{168, 24}, {208, 24}, {248, 24}, {288, 24}}},
		SectionCase {"eight whole dimensions are one region", &read,
			{{4, 0, 4}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}}, {{0, 512}}},
		SectionCase {"eight dimensions strided in the outermost only", &read,
			{{4, 0, 4}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}, {3, 1, 2}}, {{256, 256}}},
		SectionCase {"eight dimensions with one byte per innermost row", &read,
			{{2, 1, 2}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 2, 3}}, {{9, 1}, {11, 1}}},
		// A byte array of 6 rows of 16 bytes.
		SectionCase {"reduction over the whole array", &reduction, {{16, 0, 16}, {6, 0, 6}}, {{0, 96}}},
		SectionCase {"reduction rows starting at 0 cover the whole rows", &reduction, {{16, 0, 8}, {6, 2, 4}}, {{32, 16}, {48, 16}}},
		SectionCase {"reduction of one dimension covers its size", &reduction, {{40, 0, 16}}, {{0, 40}}},
		// These start past their row's base: declaring from the base (or
		// the whole array, once merged) would take in bytes outside them.
		SectionCase {"reduction over rows 2 and 3 is those rows", &reduction, {{16, 0, 16}, {6, 2, 4}}, {{32, 32}}},
		SectionCase {"reduction of one dimension not starting at 0", &reduction, {{16, 4, 12}}, {{4, 8}}},
		SectionCase {"reduction strided inside its rows", &reduction, {{16, 4, 12}, {6, 1, 3}}, {{20, 8}, {36, 8}}},
		SectionCase {"reduction over rows 0 and 1 is those rows", &reduction, {{16, 0, 16}, {6, 0, 2}}, {{0, 32}}},
		SectionCase {"reduction over whole planes is those planes", &reduction, {{4, 0, 4}, {4, 0, 4}, {3, 0, 1}}, {{0, 16}}}
	));

	// Every kind of the family, for every number of dimensions: the same
	// strided section padded with whole outer dimensions of one extent.
	TEST_F(MultidimensionalRegistration, EveryKindAndDimensionCountDeclaresItsPieces)
	{
		for (const Kind &kind : kinds) {
			for (size_t count = 2; count <= 8; count++) {
				SCOPED_TRACE(std::string(kind._name) + " of " + std::to_string(count) + " dimensions");
				std::vector<Dim> dims = {{8, 2, 6}, {5, 1, 3}};
				dims.resize(count, Dim {1, 0, 1});
				checkLayout(kind, dims, {{10, 4}, {18, 4}});
			}
			SCOPED_TRACE(std::string(kind._name) + " of one dimension");
			checkLayout(kind, {{8, 2, 6}}, {{2, 4}});
		}
	}

	TEST_F(MultidimensionalRegistration, ReductionsCarryTheirOperationAndIndex)
	{
		EXPECT_EXIT({
			Task *task = submitDeclaring([](void *handler) {
				kordo_register_region_reduction_depinfo2(reductionOperation, reductionIndex, handler, 0, "section", memory, 16, 0, 16, 6, 1, 2);
			});
			TaskDataAccesses &accessStructures = task->getDataAccesses();
			accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				fprintf(stderr, "operation %d index %d; ", position->getReductionTypeAndOperatorIndex(), position->getReductionIndex());
				return true;
			});
			fprintf(stderr, "end\n");
			fflush(stderr);
			_exit(0);
		}, ::testing::ExitedWithCode(0), "^operation 1001 index 0; end");
	}

	// Random sections of one to eight dimensions inside their arrays: the
	// regions registered are exactly the maximal runs of the bytes that the
	// section names, found by visiting every index combination.

	Layout coveredRuns(const std::vector<Dim> &dims)
	{
		std::set<size_t> bytes;
		std::vector<long> index(dims.size());
		std::vector<size_t> stride(dims.size(), 1);
		for (size_t k = 1; k < dims.size(); k++)
			stride[k] = stride[k - 1] * dims[k - 1]._size;
		for (const Dim &dim : dims) {
			if (dim._start >= dim._end)
				return {};
		}
		for (size_t k = 0; k < dims.size(); k++)
			index[k] = dims[k]._start;
		while (true) {
			size_t offset = 0;
			for (size_t k = 0; k < dims.size(); k++)
				offset += index[k] * stride[k];
			bytes.insert(offset);
			size_t k = 0;
			while ((k < dims.size()) && (++index[k] == dims[k]._end)) {
				index[k] = dims[k]._start;
				k++;
			}
			if (k == dims.size())
				break;
		}
		Layout runs;
		for (size_t byte : bytes) {
			if (!runs.empty() && (runs.back().first + runs.back().second == byte))
				runs.back().second++;
			else
				runs.push_back({byte, 1});
		}
		return runs;
	}

	TEST_F(MultidimensionalRegistration, RandomSectionsRegisterTheBytesTheyName)
	{
		std::mt19937 random(20261227);
		for (int round = 0; round < 400; round++) {
			const size_t count = 1 + round % 8;
			std::vector<Dim> dims;
			size_t total = 1;
			for (size_t k = 0; k < count; k++) {
				// Sizes of 1 to 4 keep eight dimensions inside the array, and
				// give whole, partial and empty ranges often.
				long size = std::uniform_int_distribution<long>(1, (k == 0) ? 6 : 3)(random);
				long start = std::uniform_int_distribution<long>(0, size)(random);
				long end = std::uniform_int_distribution<long>(start, size)(random);
				if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
					start = 0;
					end = size;
				}
				dims.push_back(Dim {size, start, end});
				total *= size;
			}
			ASSERT_LE(total, sizeof(memory));
			std::string text;
			for (const Dim &dim : dims)
				text += "[" + std::to_string(dim._start) + ", " + std::to_string(dim._end) + ") of " + std::to_string(dim._size) + " ";
			SCOPED_TRACE(text);

			const Kind &kind = kinds[round % 9];
			Task *task = submitDeclaring([&kind, &dims](void *handler) { declare(kind, handler, memory, dims); });
			Layout registered;
			for (const Report &report : accessReports()) {
				if (report._length != 0)
					registered.push_back({(size_t) (report._start - (uintptr_t) memory), report._length});
			}
			EXPECT_EQ(registered, coveredRuns(dims));
			Layout held;
			for (const Piece &piece : joinedPieces(task))
				held.push_back({piece._offset, piece._length});
			EXPECT_EQ(held, registered);
			finish(task);
		}
	}

	// Sections the program got wrong end the run with a message.

	struct FatalCase {
		const char *_name;
		std::function<void(void *)> _declare;
		const char *_message;
	};

	using MultidimensionalRegistrationDeathTest = MultidimensionalRegistration;

	TEST_F(MultidimensionalRegistrationDeathTest, BrokenSectionsAreFatal)
	{
		void *low = reinterpret_cast<void *>(uintptr_t(0x1000));
		const std::vector<FatalCase> cases = {
			{"negative innermost size", [](void *handler) {
				kordo_register_region_read_depinfo1(handler, 0, "s", memory, -8, 0, 4);
			}, "Task test-task declares a section of negative size -8 in dimension 1"},
			{"negative outer size, even with nothing visited", [](void *handler) {
				kordo_register_region_write_depinfo3(handler, 0, "s", memory, 8, 0, 8, -5, 0, 0, 4, 0, 1);
			}, "declares a section of negative size -5 in dimension 2"},
			{"negative reduction size", [](void *handler) {
				kordo_register_region_reduction_depinfo2(reductionOperation, reductionIndex, handler, 0, "s", memory, -16, 0, 16, 6, 0, 6);
			}, "declares a reduction of negative size -16 in dimension 1"},
			{"innermost end before start", [](void *handler) {
				kordo_register_region_read_depinfo2(handler, 0, "s", memory, 8, 6, 2, 5, 0, 2);
			}, "declares a section whose innermost range ends at 2 before it starts at 6"},
			{"merged end before start", [](void *handler) {
				kordo_register_region_readwrite_depinfo2(handler, 0, "s", memory, 8, 0, 8, 5, 3, 1);
			}, "declares a section whose innermost range ends at 8 before it starts at 24"},
			{"reduction end before a start past 0", [](void *handler) {
				kordo_register_region_weak_reduction_depinfo1(reductionOperation, reductionIndex, handler, 0, "s", memory, 16, 8, 4);
			}, "declares a reduction whose innermost range ends at 4 before it starts at 8"},
			// 2^31 - 1 in each of eight dimensions: the extent passes 64 bits.
			{"extent beyond 64 bits", [](void *handler) {
				const long m = 2147483647L;
				kordo_register_region_read_depinfo8(handler, 0, "s", memory, m, 0, m, m, 0, m, m, 0, m, m, 0, m,
					m, 0, m, m, 0, m, m, 0, m, m, 1, 2);
			}, "declares a section whose offsets or lengths do not fit in the address space"},
			{"piece before address 0", [low](void *handler) {
				kordo_register_region_read_depinfo1(handler, 0, "s", low, 8192, -8192, 0);
			}, "declares a section whose offsets or lengths do not fit in the address space"},
			{"piece past the top of memory", [](void *handler) {
				kordo_register_region_read_depinfo2(handler, 0, "s", reinterpret_cast<void *>(UINTPTR_MAX - 15), 16, 0, 16, 2, 0, 2);
			}, "which run past the end of the address space"},
		};
		for (const FatalCase &c : cases) {
			SCOPED_TRACE(c._name);
			EXPECT_DEATH({
				TaskArgs *args = new TaskArgs();
				args->_register = c._declare;
				Task *task = createTask(_root, args, 0, &reductionTaskType()._info);
				DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData());
			}, c._message);
		}
	}

	// Three dimensions of 2048 make 2^33 bytes: their strides and offsets,
	// computed in 32 bits, would wrap to a region at the base.  In 64 bits
	// the section is the second half of the array, which a 32-bit address
	// space cannot hold.
	TEST_F(MultidimensionalRegistration, ProductsPastThirtyTwoBitsAreComputedInSixtyFour)
	{
		const uintptr_t base = 0x1000;
		auto declareHalf = [base](void *handler) {
			kordo_register_region_read_depinfo3(handler, 0, "s", reinterpret_cast<void *>(base),
				2048, 0, 2048, 2048, 0, 2048, 2048, 1024, 2048);
		};
		if (sizeof(uintptr_t) < 8) {
			EXPECT_DEATH({
				TaskArgs *args = new TaskArgs();
				args->_register = declareHalf;
				Task *task = createTask(_root, args);
				DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData());
			}, "declares a section whose offsets or lengths do not fit in the address space");
			return;
		}
		TaskArgs *args = new TaskArgs();
		args->_register = declareHalf;
		Instrument::Recording::clear();
		Task *task = submit(args);
		const uint64_t half = uint64_t(1) << 32;
		EXPECT_EQ(accessReports(), (std::vector<Report> {{READ_ACCESS_TYPE, false, (uintptr_t) (base + half), (size_t) half}}));
		const std::vector<Piece> expected = {{(size_t) half, (size_t) half, READ_ACCESS_TYPE, false}};
		EXPECT_EQ(pieces(task, reinterpret_cast<const char *>(base)), expected);
		finish(task);
	}
}
