/*
 * Gives C callers the facade's predicted elapsed time under an unmangled, exported name.
 */
#include "Monitoring.hpp"
#include "kordo/monitoring.h"

#define KORDO_EXPORT extern "C" __attribute__((visibility("default")))

KORDO_EXPORT double kordo_get_predicted_elapsed_time(void)
{
	return Monitoring::getPredictedElapsedTime();
}
