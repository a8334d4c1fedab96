#ifndef KORDO_CPU_DEPENDENCY_DATA_FORWARD_HPP
#define KORDO_CPU_DEPENDENCY_DATA_FORWARD_HPP

// The scratch record lives with the dependency engine; this path is kept for
// the thread classes that include it here.
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"

#endif // KORDO_CPU_DEPENDENCY_DATA_FORWARD_HPP
