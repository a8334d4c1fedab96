// The null back-end: every hook compiles to nothing, every identifier and
// context is empty, and the few hooks with a result give the neutral one.

#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "instrument/EveryHook.hpp"

using namespace Instrument;

// The runtime embeds these in its tasks, threads, CPUs and accesses; any
// member would cost space in every one of them.
static_assert(std::is_empty_v<task_id_t>);
static_assert(std::is_empty_v<thread_id_t>);
static_assert(std::is_empty_v<compute_place_id_t>);
static_assert(std::is_empty_v<external_thread_id_t>);
static_assert(std::is_empty_v<data_access_id_t>);
static_assert(std::is_empty_v<TasktypeInstrument>);
static_assert(std::is_empty_v<InstrumentationContext>);
static_assert(std::is_empty_v<ThreadInstrumentationContext>);
static_assert(std::is_empty_v<ExternalThreadLocalData>);
static_assert(std::is_empty_v<CPULocalData>);
static_assert(std::is_empty_v<decltype(ThreadLocalData::_context)>);
static_assert(sizeof(ThreadLocalData) == sizeof(InstrumentationContext));

static_assert(std::is_trivially_copyable_v<task_id_t>);
static_assert(std::is_trivially_copyable_v<data_access_id_t>);
static_assert(std::is_trivially_copyable_v<InstrumentationContext>);
static_assert(!std::is_copy_constructible_v<ThreadInstrumentationContext>);

TEST(NullInstrumentTest, EveryHookCanBeCalled)
{
	for (EveryHook::Call const &call : EveryHook::table()) {
		SCOPED_TRACE(call.name);
		call.call();
	}
}

// The seal and this table are two lists of the hooks: a hook left out of
// the seal could be written where the runtime never sees it, one left out of
// the table is called by no test.
TEST(NullInstrumentTest, TableAndSealNameTheSameHooks)
{
	std::set<std::string> sealed;
	forEachHook([&](char const *name, auto) { sealed.insert(name); });
	std::set<std::string> called;
	for (EveryHook::Call const &call : EveryHook::table())
		called.insert(call.name);
	EXPECT_EQ(sealed, called);
}

TEST(NullInstrumentTest, AccessIdentifierTestIsAlwaysFalse)
{
	// The dependency code reports region changes only for accesses whose
	// identifier differs from the default one.
	EXPECT_FALSE(data_access_id_t() != data_access_id_t());

	data_access_id_t id = createdDataAccess(
		nullptr, READ_ACCESS_TYPE, false, EveryHook::region(), false, false, false,
		regular_access_type, task_id_t(), ThreadInstrumentationContext::getCurrent());
	EXPECT_FALSE(id != data_access_id_t());
	EXPECT_FALSE(fragmentedDataAccess(id, EveryHook::region(), InstrumentationContext()) != data_access_id_t());
	EXPECT_FALSE(createdDataSubaccessFragment(id, InstrumentationContext()) != data_access_id_t());
}

TEST(NullInstrumentTest, ProducedIdentifiersAreTheDefaultOnes)
{
	EXPECT_TRUE(createdCPU(7, 1) == compute_place_id_t());
	EXPECT_TRUE(createdCPU(0, 0) == compute_place_id_t(12));
	EXPECT_TRUE(enterCreateTask(nullptr, nullptr, 0, false, InstrumentationContext()) == task_id_t());
}

TEST(NullInstrumentTest, FPGAClockIsZero)
{
	EXPECT_EQ(getCPUTimeForFPGA(), 0u);
}

TEST(NullInstrumentTest, FreshThreadHasEmptyContext)
{
	bool empty = false;
	std::thread thread([&] {
		empty = ThreadInstrumentationContext::getCurrent().empty();
	});
	thread.join();
	EXPECT_TRUE(empty);

	// Installing and updating a context changes nothing either.
	ThreadInstrumentationContext installed(task_id_t(), compute_place_id_t(1), thread_id_t());
	ThreadInstrumentationContext::updateComputePlace(compute_place_id_t(2));
	EXPECT_TRUE(installed.get().empty());
	EXPECT_TRUE(ThreadInstrumentationContext::getCurrent().empty());
}
