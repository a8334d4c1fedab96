#ifndef KORDO_TESTS_SPAWNED_TYPES_ENVIRONMENT_HPP
#define KORDO_TESTS_SPAWNED_TYPES_ENVIRONMENT_HPP

#include <gtest/gtest.h>

#include "tasks/SpawnFunction.hpp"

namespace DeviceTest {
	//! Frees the task types synthesised for the services' spawned functions
	//! at the end of a test program that starts the runtime, as the
	//! runtime's shutdown would (DeviceRuntime::stop cannot: a later start
	//! spawns the same types again).
	class SpawnedTypesEnvironment : public ::testing::Environment {
	public:
		void TearDown() override
		{
			SpawnFunction::shutdown();
		}
	};

	inline ::testing::Environment *const spawnedTypes = ::testing::AddGlobalTestEnvironment(new SpawnedTypesEnvironment());
}

#endif // KORDO_TESTS_SPAWNED_TYPES_ENVIRONMENT_HPP
