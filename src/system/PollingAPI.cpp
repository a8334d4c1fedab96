#include "kordo/polling.h"
#include "lowlevel/FatalErrorHandler.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

// Withdrawn; kept exported so that old programs fail with a clear message
// instead of an unresolved symbol.

extern "C" {

KORDO_EXPORT void kordo_register_polling_service(const char *, kordo_polling_service_t, void *)
{
	FatalErrorHandler::fail("Polling services API is no longer supported");
}

KORDO_EXPORT void kordo_unregister_polling_service(const char *, kordo_polling_service_t, void *)
{
	FatalErrorHandler::fail("Polling services API is no longer supported");
}

}
