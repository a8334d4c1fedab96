#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/config/ProbeRunner.hpp"

// Start-up and shutdown in a fresh process each: the configuration is read
// once per process and the sequence runs once.
namespace {
	std::vector<std::string> lines(const std::string &text)
	{
		std::vector<std::string> result;
		std::istringstream stream(text);
		for (std::string line; std::getline(stream, line);)
			result.push_back(line);
		return result;
	}

	// The main thread's hooks that the sequence itself calls.
	std::vector<std::string> sequenceHooks(const std::vector<std::string> &events)
	{
		static const std::set<std::string> hooks = {
			"mainThreadBegin", "initialize", "precreatedExternalThread", "createdExternalThread",
			"threadHasResumed", "preinitFinished", "threadWillSuspend", "pthreadPause", "pthreadResume",
			"threadWillShutdown", "shutdown", "mainThreadEnd"};
		std::vector<std::string> result;
		for (const std::string &event : events) {
			if (hooks.count(event))
				result.push_back(event);
		}
		return result;
	}

	class StartupTest : public ::testing::Test {
	protected:
		ProbeRunner _runner;

		ProbeResult probe(const std::vector<std::string> &arguments, const char *override = nullptr)
		{
			return _runner.run(KORDO_STARTUP_PROBE, nullptr, override, arguments);
		}
	};
}

TEST_F(StartupTest, HooksFollowTheOrderOfStartAndShutdown)
{
	ProbeResult result = probe({"run", "100"});
	ASSERT_TRUE(result.exited) << result.err;
	ASSERT_EQ(result.status, 0) << result.err;
	std::vector<std::string> events = lines(result.out);
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events.back(), "ran=100 disposed=100");
	events.pop_back();

	const std::vector<std::string> expected = {
		// kordo_preinit
		"mainThreadBegin", "initialize",
		"precreatedExternalThread", "createdExternalThread", "threadHasResumed",
		"preinitFinished",
		// kordo_init
		"threadWillSuspend", "pthreadPause",
		// kordo_shutdown
		"pthreadResume", "threadHasResumed", "threadWillShutdown",
		"shutdown", "mainThreadEnd"};
	EXPECT_EQ(sequenceHooks(events), expected);
	EXPECT_EQ(events.front(), "mainThreadBegin");
	EXPECT_EQ(events.back(), "mainThreadEnd");
}

// A creator over its allowance with nothing ready to run in its place waits
// for its children; with one task allowed, every creation after the first
// takes that path.
TEST_F(StartupTest, ThrottledCreatorWaitsForItsChildren)
{
	const char *overrides[] = {
		"throttle.enabled=true,throttle.tasks=1",
		"throttle.enabled=true,throttle.tasks=1,throttle.pressure=0,throttle.max_memory=1",
		"throttle.enabled=true,throttle.tasks=4",
	};
	for (const char *override : overrides) {
		ProbeResult result = probe({"nested", "2000"}, override);
		ASSERT_TRUE(result.exited) << override << ": " << result.err;
		EXPECT_EQ(result.status, 0) << override << ": " << result.err;
		EXPECT_NE(result.out.find("ran=2000 disposed=2001"), std::string::npos) << override << ": " << result.out;
	}
}

// On one CPU a creator over its allowance shares the CPU with its children
// and the throttle's own service, which sleeps and resumes on its thread.
TEST_F(StartupTest, ThrottledCreatorOnOneCPUCompletes)
{
	const char *overrides[] = {
		"throttle.enabled=true,throttle.tasks=1000",
		"throttle.enabled=true,throttle.tasks=2",
	};
	for (const char *override : overrides) {
		ProbeResult result = probe({"nested", "20000", "one-cpu"}, override);
		ASSERT_TRUE(result.exited) << override << ": " << result.err;
		EXPECT_EQ(result.status, 0) << override << ": " << result.err;
		EXPECT_NE(result.out.find("ran=20000 disposed=20001"), std::string::npos) << override << ": " << result.out;
	}
}

// The throttle's service is itself a spawned function: shutdown stops it
// before it waits for spawned functions, or it would wait forever.
TEST_F(StartupTest, ShutdownCompletesWithTheThrottleEnabled)
{
	const char *overrides[] = {
		"throttle.enabled=true",
		"throttle.enabled=true,throttle.polling_period_us=1,throttle.tasks=1",
		"throttle.enabled=true,throttle.max_memory=1",
	};
	for (const char *override : overrides) {
		ProbeResult result = probe({"run", "2000"}, override);
		ASSERT_TRUE(result.exited) << override << ": " << result.err;
		EXPECT_EQ(result.status, 0) << override << ": " << result.err;
		EXPECT_NE(result.out.find("ran=2000 disposed=2000"), std::string::npos) << override;
	}
}

TEST_F(StartupTest, InvalidThrottleOptionsStopTheStartOnlyWhenEnabled)
{
	struct Case {
		const char *override;
		const char *message; // null: the run succeeds
	};
	const Case cases[] = {
		{"throttle.enabled=true,throttle.tasks=0", "Error: Throttle tasks must be > 0"},
		{"throttle.enabled=true,throttle.tasks=4294967295", "Error: Throttle tasks must be > 0"},
		{"throttle.enabled=true,throttle.pressure=101", "Error: Throttle pressure trigger has to be between 0 and 100%"},
		{"throttle.enabled=true,throttle.pressure=4294967295", "Error: Throttle pressure trigger has to be between 0 and 100%"},
		{"throttle.enabled=true,throttle.pressure=100", nullptr},
		{"throttle.enabled=true,throttle.pressure=0", nullptr},
		{"throttle.enabled=false,throttle.tasks=0,throttle.pressure=101", nullptr},
	};
	for (const Case &c : cases) {
		ProbeResult result = probe({"run", "10"}, c.override);
		if (c.message == nullptr) {
			EXPECT_TRUE(result.exited && result.status == 0) << c.override << ": " << result.err;
		} else {
			EXPECT_FALSE(result.exited && result.status == 0) << c.override;
			EXPECT_NE(result.err.find(c.message), std::string::npos) << c.override << ": " << result.err;
		}
	}
}

TEST_F(StartupTest, UncheckedVersionsStopThePreinitialisation)
{
	for (const char *scenario : {"mismatch", "unchecked"}) {
		ProbeResult result = probe({scenario});
		ASSERT_TRUE(result.exited) << scenario;
		// The probe's abort handler ends it with 3 after printing the flag.
		EXPECT_EQ(result.status, 3) << scenario << ": " << result.err;
		EXPECT_EQ(result.out, "exit-with-error=1\n") << scenario;
		EXPECT_NE(result.err.find("Error: this executable was compiled for a different Kordo version. Please recompile and link it."),
			std::string::npos) << scenario << ": " << result.err;
	}
}
