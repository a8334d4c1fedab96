#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "lowlevel/EnvironmentVariable.hpp"

namespace {
	const char *const Name = "KORDO_TEST_ENVIRONMENT_VARIABLE";

	class EnvironmentVariableTest : public testing::Test {
	protected:
		void TearDown() override
		{
			unsetenv(Name);
		}
	};

	TEST_F(EnvironmentVariableTest, TextUnsetEmptyAndSet)
	{
		unsetenv(Name);
		EnvironmentVariable<std::string> unset(Name, "dflt");
		EXPECT_FALSE(unset.isPresent());
		EXPECT_EQ(unset.getValue(), "dflt");

		setenv(Name, "", 1);
		EnvironmentVariable<std::string> empty(Name, "dflt");
		EXPECT_TRUE(empty.isPresent());
		EXPECT_EQ(empty.getValue(), "");

		setenv(Name, " a b=c ", 1);
		EnvironmentVariable<std::string> set(Name);
		EXPECT_TRUE(set.isPresent());
		EXPECT_EQ(set.getValue(), " a b=c ");
	}

	TEST_F(EnvironmentVariableTest, ReadOnceAtConstruction)
	{
		setenv(Name, "first", 1);
		EnvironmentVariable<std::string> variable(Name);
		setenv(Name, "second", 1);
		EXPECT_EQ(variable.getValue(), "first");
	}

	TEST_F(EnvironmentVariableTest, NumbersAndNumericBooleans)
	{
		setenv(Name, " 42", 1);
		EnvironmentVariable<uint64_t> number(Name, 7);
		EXPECT_TRUE(number.isPresent());
		EXPECT_EQ(number.getValue(), 42u);

		setenv(Name, "1", 1);
		EnvironmentVariable<bool> flag(Name, false);
		EXPECT_TRUE(flag.isPresent());
		EXPECT_TRUE(flag.getValue());
	}

	TEST_F(EnvironmentVariableTest, UnparsableValueWarnsAndKeepsDefault)
	{
		const struct {
			const char *text;
		} cases[] = {{"abc"}, {""}};
		for (const auto &c : cases) {
			setenv(Name, c.text, 1);
			testing::internal::CaptureStderr();
			EnvironmentVariable<uint64_t> number(Name, 7);
			EXPECT_EQ(testing::internal::GetCapturedStderr(),
				std::string("Warning: invalid value for environment variable ") + Name + ". Defaulting to 7.\n") << c.text;
			EXPECT_FALSE(number.isPresent());
			EXPECT_EQ(number.getValue(), 7u);
		}

		// The environment reader uses the numeric reading of booleans.
		setenv(Name, "true", 1);
		testing::internal::CaptureStderr();
		EnvironmentVariable<bool> flag(Name, false);
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
			std::string("Warning: invalid value for environment variable ") + Name + ". Defaulting to 0.\n");
		EXPECT_FALSE(flag.isPresent());
	}
}
