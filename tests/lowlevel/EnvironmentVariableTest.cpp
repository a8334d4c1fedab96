/*
 * Checks how EnvironmentVariable turns an environment entry into a typed value, and which sources
 * may read the environment at all. The fixture tests share one variable name: they set or unset
 * it, construct a reader, and compare isPresent and getValue with what the entry should give. The
 * last test runs no runtime code. It searches the source trees as text and compares the files that
 * name an environment reader with a fixed list.
 */
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "lowlevel/EnvironmentVariable.hpp"

namespace {
	const char *const Name = "KORDO_TEST_ENVIRONMENT_VARIABLE";

	class EnvironmentVariableTest : public testing::Test {
	protected:
		// The environment belongs to the whole process, so a value left behind would reach later
		// tests run in it.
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

		// Text is taken verbatim: the outer blanks and the '=' must survive.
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
		// Unlike text, a number may have a leading blank, which is not part of the value.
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
			// The constructor itself writes the warning, so the capture has to start before it. A
			// rejected value then counts as not present, although the variable is set.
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

	// A set-user-id program must not take its settings from its caller:
	// the runtime reads its environment only through the secure getter of
	// EnvironmentVariable, and the loader through its own secure getter
	// (which the configuration tests run in a set-group-id program).  Any
	// other read, and any other getter, shows here.
	bool holdsWord(const std::string &text, const std::string &word)
	{
		// The cast matters: isalnum is undefined for negative values, which a plain char may hold.
		const auto isNamePart = [](char c) { return std::isalnum((unsigned char) c) || c == '_'; };
		// Accepts whole identifiers only. In "secure_getenv" the search for "getenv" hits at 7,
		// but the '_' at 6 rejects it, and the search resumes at 8.
		for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
			const size_t end = at + word.size();
			if ((at == 0 || !isNamePart(text[at - 1])) && (end == text.size() || !isNamePart(text[end])))
				return true;
		}
		return false;
	}

	TEST(EnvironmentReadsTest, OnlyTheSecureGettersReadTheEnvironment)
	{
		const char *const reads[] = {"getenv", "secure_getenv", "environ", "getauxval"};
		std::set<std::string> readers;
		for (const char *tree : {"src", "loader/src"}) {
			const std::filesystem::path root = std::filesystem::path(KORDO_SOURCE_ROOT) / tree;
			for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
				const std::string extension = entry.path().extension().string();
				if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".h" && extension != ".c"))
					continue;
				std::ifstream file(entry.path());
				std::ostringstream text;
				text << file.rdbuf();
				for (const char *word : reads) {
					if (holdsWord(text.str(), word))
						readers.insert(std::filesystem::relative(entry.path(), KORDO_SOURCE_ROOT).string());
				}
			}
		}
		// The sets must be equal, so a listed file that stops naming a reader fails too. Comments
		// count as mentions, since the files are searched as plain text.
		EXPECT_EQ(readers, (std::set<std::string>{
			"src/lowlevel/EnvironmentVariable.hpp",
			// _kordo_loader_getenv, AT_SECURE, and the names (never the
			// values) of the environment warning.
			"loader/src/LoaderConfig.cpp",
			"loader/src/Loader.hpp",
		}));
	}
}
