// The device C interface of the variants, through the loader, in a fresh
// process per case: the calls of a host-only program, and the misuse that
// ends the process in the optimised variant as in the debug one.

#include <gtest/gtest.h>

#include <string>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {
	struct InterfaceCase {
		const char *debug;
		const char *mode;
		//! Expected in the standard error, or nullptr when the run succeeds.
		const char *fatal;
	};

	void PrintTo(const InterfaceCase &c, std::ostream *os)
	{
		*os << c.mode << "/" << c.debug;
	}

	class DeviceInterface : public ::testing::TestWithParam<InterfaceCase> {
	};

	TEST_P(DeviceInterface, ThroughTheLoader)
	{
		const InterfaceCase &c = GetParam();
		Scratch scratch;
		const Outcome outcome = run(DEVICE_INTERFACE_PROGRAM, {c.mode},
			{std::string("KORDO_CONFIG_OVERRIDE=version.debug=") + c.debug}, scratch);
		if (c.fatal == nullptr) {
			ASSERT_EQ(outcome.status, 0) << outcome.err;
			EXPECT_NE(outcome.out.find("fpga-devices=0\n"), std::string::npos) << outcome.out;
			EXPECT_NE(outcome.out.find("host-devices-positive=1\n"), std::string::npos) << outcome.out;
			// The no-flush half outlives the taskwait once; the other half,
			// homed on the host, is forgotten.
			EXPECT_NE(outcome.out.find("BEGIN OF DIR\n\n---------["), std::string::npos) << outcome.out;
			EXPECT_EQ(outcome.out.find("-------------------------------\n"),
				outcome.out.rfind("-------------------------------\n")) << outcome.out;
			EXPECT_NE(outcome.out.find("END OF DIR\n\ndata=31\n"), std::string::npos) << outcome.out;
		} else {
			EXPECT_NE(outcome.status, 0);
			EXPECT_NE(outcome.err.find(c.fatal), std::string::npos) << outcome.err;
		}
	}

	INSTANTIATE_TEST_SUITE_P(Devices, DeviceInterface, ::testing::Values(
		InterfaceCase{"false", "calls", nullptr},
		InterfaceCase{"true", "calls", nullptr},
		InterfaceCase{"false", "bad-device", "Error: kordo_set_home: device type 5 has no device 0"},
		InterfaceCase{"true", "bad-device", "Error: kordo_set_home: device type 5 has no device 0"},
		InterfaceCase{"false", "outside-task", "Error: kordo_device_memcpy must be called from inside a task"},
		InterfaceCase{"true", "outside-task", "Error: kordo_device_memcpy must be called from inside a task"}),
		[](const ::testing::TestParamInfo<InterfaceCase> &info) {
			std::string name = std::string(info.param.mode) + (info.param.debug[0] == 't' ? "_debug" : "_optimized");
			for (char &c : name)
				c = (c == '-') ? '_' : c;
			return name;
		});
}
