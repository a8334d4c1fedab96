// Concurrent first reads of the configuration and concurrent assertions
// around the end of pre-initialisation, in a helper process per case; run
// under ThreadSanitizer by the CI's stress stage.
#include <csignal>

#include <gtest/gtest.h>

#include "ProbeRunner.hpp"

TEST(ConfigStressTest, ConcurrentReadsAndAssertionsAroundTheSwitch)
{
	ProbeRunner runner;
	const std::string path = runner.writeFile("");
	ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(), nullptr, {"stress"});
	EXPECT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.out, "done\n");
}

TEST(ConfigStressTest, ConditionAfterTheSwitchIsTestedAtOnce)
{
	ProbeRunner runner;
	const std::string path = runner.writeFile("");
	ProbeResult result = runner.run(KORDO_CONFIG_PROBE, path.c_str(), nullptr, {"stress", "throttle.tasks<5"});
	EXPECT_FALSE(result.exited);
	EXPECT_EQ(result.status, SIGABRT);
	EXPECT_EQ(result.err, "Error: Assertion failed: throttle.tasks<5\n");
}
