/*
 * Defines the spawned-function and stream-executor counters, both starting at zero.
 */
#include "SpawnFunction.hpp"
#include "StreamManager.hpp"

std::atomic<unsigned int> SpawnFunction::_pendingSpawnedFunctions(0);
std::atomic<unsigned int> StreamManager::_activeStreamExecutors(0);
