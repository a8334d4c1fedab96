// The hook list over the verbose back-end: every hook can be called as the
// runtime calls it, and the list of calls names the same hooks as the seal.
// The life-cycle hooks in the list start and stop the back-end once more, so
// this runs in a process of its own.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "VerboseTestSupport.hpp"
#include "instrument/EveryHook.hpp"

using namespace Instrument;

namespace {
	::testing::Environment *const backend =
		::testing::AddGlobalTestEnvironment(new VerboseTest::InitializedBackend());
}

TEST(VerboseEveryHookTest, TableAndSealNameTheSameHooks)
{
	std::set<std::string> sealed;
	forEachHook([&](char const *name, auto) { sealed.insert(name); });
	std::set<std::string> called;
	for (EveryHook::Call const &call : EveryHook::table())
		called.insert(call.name);
	EXPECT_EQ(sealed, called);
}

// With the areas off: the table's runtime objects are stand-ins that a
// writing hook must not read.
TEST(VerboseEveryHookTest, EveryHookCanBeCalled)
{
	VerboseTest::onlyArea(nullptr);
	for (EveryHook::Call const &call : EveryHook::table()) {
		SCOPED_TRACE(call.name);
		call.call();
		// initialize sets the configured areas again.
		VerboseTest::onlyArea(nullptr);
	}
	EXPECT_TRUE(VerboseTest::drain().empty());
}
