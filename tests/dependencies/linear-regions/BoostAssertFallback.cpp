// The runtime reports Boost's assertions (the safe-link hook checks among
// them) through its own handlers.  Until those are part of the core these
// weak stand-ins let the region tests link; a real definition wins.
#include <cstdio>
#include <cstdlib>

namespace boost {
	__attribute__((weak)) void assertion_failed(char const *expr, char const *function, char const *file, long line)
	{
		std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.\n", file, line, function, expr);
		std::abort();
	}

	__attribute__((weak)) void assertion_failed_msg(char const *expr, char const *msg, char const *function, char const *file, long line)
	{
		std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed: %s\n", file, line, function, expr, msg);
		std::abort();
	}
}
