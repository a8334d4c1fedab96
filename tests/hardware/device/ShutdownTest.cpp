// A spawned function of the program that taskwaits for device data after
// the device services stopped, and then runs a host task with symbols,
// still ends with the data home: the shutdown neither hangs nor uses the
// directory after its deletion.  (One process per run: the runtime starts
// once per process.)

#include <gtest/gtest.h>

#include <string>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {
	// The interleaving: the shutdown stops the device services, then the
	// taskwait service; only then does the shutdown wait for the program's
	// spawned functions.  One of them taskwaits now for data modified on a
	// device: its copy home goes on the taskwait stream, which no service
	// drains any more, so the taskwait must drain it itself or hang.
	TEST(DeviceShutdown, TaskwaitAfterTheTaskwaitServiceStoppedRace)
	{
		Scratch scratch;
		const Outcome outcome = run(DEVICE_SHUTDOWN_PROBE, {}, {}, scratch);
		ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
		EXPECT_NE(outcome.out.find("function-ended=1\n"), std::string::npos) << outcome.out;
		EXPECT_NE(outcome.out.find("seen-after-taskwait=1063\n"), std::string::npos) << outcome.out;
		// The late task read the data through the directory, still there.
		EXPECT_NE(outcome.out.find("late-task-saw=1000\n"), std::string::npos) << outcome.out;
	}
}
