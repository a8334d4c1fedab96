#include "FatalErrorHandler.hpp"

// constexpr constructors: constant-initialised before any dynamic
// initialisation, so reports work from the first constructor that runs.
SpinLock FatalErrorHandler::_errorLock;
SpinLock FatalErrorHandler::_infoLock;
