/*
 * Exercises two ways a program's API versions are checked against the runtime, then the texts the
 * runtime reports about its build and licence. kordo_check_api_versions answers 1 or 0 and leaves
 * a success state that a separate query reads, so the order of calls in its test matters.
 * kordo_check_version returns normally when every requirement is met and ends the process
 * otherwise, which is why its failures run as death tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <kordo/api-check.h>
#include <kordo/version.h>

#include "version/APICheck.hpp"

TEST(APICheckTest, EveryFieldMustMatch)
{
	// Holds only while no check has succeeded earlier in this process.
	EXPECT_FALSE(kordo_api_has_been_checked_successfully());
	const kordo_api_versions_t own = APICheck::_runtimeAPIVersions;
	EXPECT_EQ(own.api_check_api_version, 7);
	EXPECT_EQ(own.major_api_version, 3);
	EXPECT_EQ(own.instantiation_api_version, 6);
	EXPECT_EQ(own.loop_api_version, 6);
	EXPECT_EQ(own.taskwait_api_version, 3);

	// Older and newer values of each field both fail, and leave no success.
	constexpr size_t fields = sizeof(kordo_api_versions_t) / sizeof(int32_t);
	// The loop below walks the struct as an array of int32_t, so a field added or removed must
	// show up here first.
	ASSERT_EQ(fields, 23u);
	for (size_t field = 0; field < fields; field++) {
		for (int delta : {-1, 1}) {
			// A fresh copy each round keeps one field off at a time: loop_api_version 6 is tried
			// as 5 and as 7.
			kordo_api_versions_t record = own;
			int32_t *values = (int32_t *) &record;
			values[field] += delta;
			EXPECT_EQ(kordo_check_api_versions(&record), 0) << field << " " << delta;
		}
	}
	EXPECT_FALSE(kordo_api_has_been_checked_successfully());

	EXPECT_EQ(kordo_check_api_versions(&own), 1);
	EXPECT_TRUE(kordo_api_has_been_checked_successfully());
}

TEST(VersionCheckTest, SupportedVersionsPass)
{
	// A family may be repeated, and a count of 0 goes with a null array.
	kordo_version_t supported[] = {{0, 1, 0}, {0, 1, 0}};
	kordo_check_version(0, nullptr, "empty.c");
	kordo_check_version(2, supported, "supported.c");
}

TEST(VersionCheckTest, EveryIncompatibilityIsListed)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		std::vector<kordo_version_t> versions;
		const char *message;
	};
	// The printed number is the entry's position counting from 1, not a count of errors: in the
	// last case the compatible second entry is skipped, giving 1 and 3.
	const Case cases[] = {
		{{{0, 1, 1}}, "Found API version incompatibilities in unit.c:\n\t1. Family 0 requires 1.1, but runtime supports 1.0"},
		{{{0, 2, 0}}, "Found API version incompatibilities in unit.c:\n\t1. Family 0 requires 2.0, but runtime supports 1.0"},
		{{{5, 1, 0}}, "Found API version incompatibilities in unit.c:\n\t1. Family 5 not recognized"},
		{{{0, 1, 1}, {0, 1, 0}, {5, 1, 0}},
			"Found API version incompatibilities in unit.c:\n\t1. Family 0 requires 1.1, but runtime supports 1.0\n\t3. Family 5 not recognized"},
	};
	for (const Case &c : cases) {
		std::vector<kordo_version_t> versions = c.versions;
		// HasSubstr compares literally; a bare string would be read as a regular expression.
		EXPECT_DEATH(kordo_check_version(versions.size(), versions.data(), "unit.c"),
			::testing::HasSubstr(std::string("Error: ") + c.message)) << c.message;
	}
	EXPECT_DEATH(kordo_check_version(0, nullptr, nullptr), "source != nullptr");
}

TEST(BuildTextTest, ConstantsOfTheBuild)
{
	EXPECT_STREQ(kordo_get_runtime_version(), "4.0");
	EXPECT_STREQ(kordo_get_runtime_branch(), "none");
	EXPECT_EQ(kordo_get_runtime_patches(), nullptr);
	EXPECT_NE(std::string(kordo_get_runtime_compiler_version()).find(__VERSION__), std::string::npos);
	EXPECT_NE(std::string(kordo_get_runtime_compiler_flags()).find("-O0"), std::string::npos);
}

// The three licence queries answer from the tree's LICENSE file.
TEST(BuildTextTest, LicenceTextsComeFromTheLicenceFile)
{
	std::ifstream file(KORDO_LICENSE_FILE);
	ASSERT_TRUE(file.good());
	std::ostringstream text;
	text << file.rdbuf();
	const std::string licence = text.str();

	EXPECT_EQ(std::string(kordo_get_runtime_full_license()), licence);
	// rfind from position 0 can match only at the start, making this a prefix test.
	EXPECT_EQ(licence.rfind(std::string(kordo_get_runtime_license()) + " License\n", 0), 0u);
	EXPECT_NE(licence.find(std::string("\nCopyright (c) ") + kordo_get_runtime_copyright() + "\n"), std::string::npos);
	EXPECT_STREQ(kordo_get_runtime_license(), "MIT");
}
