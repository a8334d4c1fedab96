/*
 * Defines the single SpinLock object that every GlobalLock::lock and unlock call works on.
 */
#include "GlobalLock.hpp"

SpinLock GlobalLock::_lock;
