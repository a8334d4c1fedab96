// The correctness tool's region hooks accept anything and change nothing:
// no report, no access, inside a task's declaration or on a bare thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include <InstrumentRecording.hpp>

#include "dependencies/linear-regions-fragmented/EngineFixture.hpp"
#include "kordo/lint-multidimensional.h"

using namespace DependencyTest;

EngineFixture *EngineFixture::_current = nullptr;

namespace {
	char memory[64];

	// A common pointer type lets hooks of different arity share one table; each must be cast back
	// to its real type before the call.
	typedef void (*any_function_t)();

#define KORDO_TEST_LINT_FAMILY(kind) \
		(any_function_t) kordo_lint_register_region_##kind##_1, (any_function_t) kordo_lint_register_region_##kind##_2, \
		(any_function_t) kordo_lint_register_region_##kind##_3, (any_function_t) kordo_lint_register_region_##kind##_4, \
		(any_function_t) kordo_lint_register_region_##kind##_5, (any_function_t) kordo_lint_register_region_##kind##_6, \
		(any_function_t) kordo_lint_register_region_##kind##_7, (any_function_t) kordo_lint_register_region_##kind##_8

	// Read, write and readwrite, each of one to eight dimensions.
	const any_function_t hooks[3][8] = {
		{KORDO_TEST_LINT_FAMILY(read)}, {KORDO_TEST_LINT_FAMILY(write)}, {KORDO_TEST_LINT_FAMILY(readwrite)}};

	template <size_t... I>
	void callHook(any_function_t hook, void *base, const long *triple, std::index_sequence<I...>)
	{
		// The decltype is long for every I, which gives one long parameter per index.
		typedef void (*hook_t)(void *, decltype((void) I, 0L)...);
		reinterpret_cast<hook_t>(hook)(base, triple[I % 3]...);
	}

	template <size_t N>
	void callWith(any_function_t hook, void *base, const long *triple)
	{
		callHook(hook, base, triple, std::make_index_sequence<3 * N>());
	}

	typedef void (*call_t)(any_function_t, void *, const long *);
	// Entry n - 1 calls a hook of n dimensions, the column order of hooks; a different index for
	// each would pass the wrong number of arguments.
	const call_t callByCount[8] = {callWith<1>, callWith<2>, callWith<3>, callWith<4>, callWith<5>, callWith<6>, callWith<7>, callWith<8>};

	//! Every dimension of a call gets the same (size, start, end).
	struct Arguments {
		void *_base;
		long _triple[3];
	};

	// After an ordinary region come a null base, a start past the end, all zeros, negative values,
	// and a base so near the top of the address space that adding the size wraps.
	const std::vector<Arguments> argumentSets = {
		{memory, {64, 0, 64}},
		{nullptr, {16, 0, 16}},
		{memory, {8, 6, 2}},
		{memory, {0, 0, 0}},
		{memory, {-4, -8, 4}},
		{reinterpret_cast<void *>(UINTPTR_MAX - 3), {2147483647L, 0, 2147483647L}},
	};

	// Six argument sets, three kinds and eight dimension counts make 144 calls.
	void callEveryHook()
	{
		for (const Arguments &arguments : argumentSets) {
			for (const auto &family : hooks) {
				for (size_t count = 1; count <= 8; count++)
					callByCount[count - 1](family[count - 1], arguments._base, arguments._triple);
			}
		}
	}

	using LintHooks = EngineFixture;

	TEST_F(LintHooks, InsideATaskDeclarationTheyDeclareAndReportNothing)
	{
		TaskArgs *args = new TaskArgs();
		// The one real declaration covers bytes the hooks were also given, so an access added by a
		// hook would show up beside it or split it.
		args->_register = [](void *handler) {
			callEveryHook();
			kordo_register_read_depinfo(handler, memory, 8, 0);
		};
		// Events recorded earlier would be counted too, so the recording is emptied just before
		// the submission.
		Instrument::Recording::clear();
		Task *task = submit(args);
		size_t reports = 0;
		for (const Instrument::Recording::Event &event : Instrument::Recording::events())
			reports += (event.name == "registerTaskAccess");
		// Only the task's own declaration.
		EXPECT_EQ(reports, 1u);
		EXPECT_EQ(pieces(task, memory), (std::vector<Piece> {{0, 8, READ_ACCESS_TYPE, false}}));
		finish(task);
	}

	// A plain TEST sets up no engine fixture, and the calls come from a new std::thread instead of
	// a task's declaration.
	TEST(LintHooksOutsideTasks, AnyThreadMayCallThem)
	{
		std::thread caller([]() {
			callEveryHook();
			EXPECT_TRUE(Instrument::Recording::events().empty());
		});
		caller.join();
	}
}
