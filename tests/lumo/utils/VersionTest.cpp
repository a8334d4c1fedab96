// lumover against the liblumo it was linked with, and against another one
// that the dynamic loader finds first.

#include <gtest/gtest.h>
#include <string>

#include "lumo/utils/ToolRun.hpp"

TEST(LumoVer, PrintsTheVersionBuiltAgainstAndTheOneLoaded)
{
	struct Case {
		const char *label;
		ToolEnvironment environment;
		std::string expected;
	} cases[] = {
		{"linked library, path unset", {{"LD_LIBRARY_PATH", ""}},
			"LD_LIBRARY_PATH not set\nliblumo: build v1.13.0 (unknown), dynamic v1.13.0 (unknown)\n"},
		{"another library first on the path", {{"LD_LIBRARY_PATH", OTHER_LIBLUMO_DIR}},
			"LD_LIBRARY_PATH set to " OTHER_LIBLUMO_DIR
			"\nliblumo: build v1.13.0 (unknown), dynamic v9.8.7 (feedbee)\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.label);
		// Arguments are ignored.
		ToolResult result = runTool(LUMOVER_PROGRAM, {"-h", "extra"}, c.environment);
		ASSERT_TRUE(result.exited) << result.err;
		EXPECT_EQ(result.status, 0) << result.err;
		EXPECT_EQ(result.out, c.expected);
	}
}
