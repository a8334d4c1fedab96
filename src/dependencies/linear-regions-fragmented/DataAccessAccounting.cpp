/*
 * Defines the single counter of live objects, starting at zero.
 */
#include "DataAccessAccounting.hpp"

std::atomic<long> DataAccessAccounting::_liveObjects(0);
