#ifndef KORDO_TESTS_HOST_ENVIRONMENT_HPP
#define KORDO_TESTS_HOST_ENVIRONMENT_HPP

// What reduction accesses need of the runtime without running it: the host
// information (cache line size) and the CPU count (slots per reduction).

#include <gtest/gtest.h>

#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"

namespace DependencyTest {
	class HostEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			TopologySource::useHost();
			HardwareInfo::initialize();
			CPUManager::preinitialize();
		}

		void TearDown() override
		{
			CPUManager::shutdownPhase2();
			HardwareInfo::shutdown();
		}
	};
}

#endif // KORDO_TESTS_HOST_ENVIRONMENT_HPP
