#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "support/config/ProbeRunner.hpp"

// A whole run of the runtime with monitoring on, through the tracking points
// from a workload of every kind of task life (see MonitoredRunProbe.cpp):
// afterwards each task type's pending figures are back at 0, and the
// process ends normally, so the debug build's checks at the types'
// destruction passed too.

namespace {
	const std::string probe = KORDO_MONITORED_RUN_PROBE;

	class MonitoredRunTest : public ::testing::Test {
	protected:
		ProbeRunner _runner;

		std::string folder(const char *name)
		{
			const std::string path = _runner.directory() + "/" + name;
			mkdir(path.c_str(), 0755);
			return path;
		}
	};
}

TEST_F(MonitoredRunTest, EveryFigureReturnsToZero)
{
	struct Case {
		const char *override;
		const char *out;
	};
	const Case cases[] = {
		// Eight types ran, and the second round's leaves saw their predicted
		// work pending.
		{"monitoring.enabled=true",
			"monitoring=on counter=16 target=2 left=0 sampled-types=8 positive-elapsed=yes\n"},
		{"monitoring.enabled=false",
			"monitoring=off counter=16 target=2 left=0 sampled-types=0 positive-elapsed=no\n"},
	};
	int run = 0;
	for (const Case &c : cases) {
		const std::string dir = folder(("run" + std::to_string(run++)).c_str());
		ProbeResult result = _runner.run(probe, nullptr, c.override, {dir});
		ASSERT_TRUE(result.exited && result.status == 0) << c.override << ": " << result.status << "\n" << result.err;
		EXPECT_EQ(result.err, "") << c.override;
		EXPECT_EQ(result.out, c.out) << c.override;
	}
}

// Regression test of the race between an unblock and the block it ends.
// kordo_unblock_task may come before kordo_block_current_task: the waker's
// thread then queues the sleeper, and marks it ready in monitoring, while
// the sleeper's own thread still runs it and is about to mark it paused on
// entering the block.  Both changed the task's state and chronometers
// without order (a data race under ThreadSanitizer); the state changes now
// take the task record's lock.
TEST_F(MonitoredRunTest, UnblockBeforeBlockRace)
{
	for (int run = 0; run < 3; run++) {
		const std::string dir = folder(("early" + std::to_string(run)).c_str());
		ProbeResult result = _runner.run(probe, nullptr, "monitoring.enabled=true", {dir, "early-unblock"});
		ASSERT_TRUE(result.exited && result.status == 0) << result.status << "\n" << result.err;
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, "monitoring=on counter=16 target=2 left=0 sampled-types=8 positive-elapsed=yes\n");
	}
}
