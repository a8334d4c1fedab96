#include <boost/assert.hpp>

#include "FatalErrorHandler.hpp"

// Boost declares these hooks and calls them from its assertion macros when
// BOOST_ENABLE_ASSERT_DEBUG_HANDLER is set, which sends Boost's own
// assertion failures down the runtime's fatal path.

namespace boost {
	void assertion_failed(char const *expr, char const *function, char const *file, long line)
	{
		FatalErrorHandler::failIf(true,
			file, ":", line, " ", function, " Boost assertion failure when evaluating ", expr);
	}

	void assertion_failed_msg(char const *expr, char const *msg, char const *function, char const *file, long line)
	{
		FatalErrorHandler::failIf(true,
			file, ":", line, " ", function, " Boost assertion failure: ", msg, " when evaluating ", expr);
	}
}
