#include "FatalErrorHandler.hpp"

// Reports may come from the static initialisation of any translation unit
// (configuration variables are read then), so the locks must be constant-
// initialised rather than constructed in some unspecified order.  The
// keyword makes the compiler prove it.
#if defined(__clang__)
#define KORDO_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define KORDO_CONSTINIT __constinit
#else
#define KORDO_CONSTINIT
#endif

KORDO_CONSTINIT SpinLock FatalErrorHandler::_errorLock;
KORDO_CONSTINIT SpinLock FatalErrorHandler::_infoLock;
