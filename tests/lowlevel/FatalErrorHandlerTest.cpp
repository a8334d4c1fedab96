#include <gtest/gtest.h>

#include "lowlevel/FatalErrorHandler.hpp"

TEST(FatalErrorHandlerDeathTest, FailWritesErrorLineAndAborts)
{
	EXPECT_DEATH(FatalErrorHandler::fail("a", 5, "b"), "^Error: a5b\n$");
}
